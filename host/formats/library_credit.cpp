/*
 * Builds the labelled lines that describe the library. The first line gives the use's name and the
 * same use in words. An unlabelled line follows with the address, stripped of credentials, and the
 * interval between request starts. The source and terms credit lines are added only when the
 * setting is on.
 */
#include "host/formats/library_credit.h"

#include "settings/store_setting.h"

namespace tarvo::host {

namespace {

// What each use asks of the library, in a few words.
std::string_view UseInWords(LibraryUse use) {
  switch (use) {
    case LibraryUse::kOff:
      return "the store alone";
    case LibraryUse::kFallback:
      return "asked for a code the store gives no book for";
    case LibraryUse::kReadings:
      return "asked for the empty readings of the store's books";
    case LibraryUse::kBoth:
      return "asked for a code the store gives no book for, and for the empty readings of the store's books";
  }
  // Reached only for a value outside the four listed uses; the phrase then stays empty.
  return {};
}

}  // namespace

std::vector<LabelledLine> LibraryInfoLines(const LibrarySetting& setting) {
  std::vector<LabelledLine> lines = {
      {"Library", std::string(LibraryUseName(setting.use)) + "  (" + std::string(UseInWords(setting.use)) + ")"},
      {"", UrlWithoutCredentials(setting.url) + ", " + std::to_string(setting.minIntervalMs) +
               " ms between request starts"},
  };
  if (setting.On()) {
    lines.push_back({"Source", std::string(kLibraryCreditSource)});
    lines.push_back({"Terms", std::string(kLibraryCreditTerms)});
  }
  return lines;
}

}  // namespace tarvo::host
