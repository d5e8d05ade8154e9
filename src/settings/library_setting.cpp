#include "settings/library_setting.h"

namespace tarvo {

std::optional<LibraryUse> ParseLibraryUse(std::string_view text) {
  if (text == "off") return LibraryUse::kOff;
  if (text == "fallback") return LibraryUse::kFallback;
  if (text == "readings") return LibraryUse::kReadings;
  if (text == "both") return LibraryUse::kBoth;
  return std::nullopt;
}

std::string_view LibraryUseName(LibraryUse use) {
  switch (use) {
    case LibraryUse::kOff: return "off";
    case LibraryUse::kFallback: return "fallback";
    case LibraryUse::kReadings: return "readings";
    case LibraryUse::kBoth: return "both";
  }
  return "off";
}

LibrarySetting ResolveLibrarySetting(const SettingSources&) {
  LibrarySetting setting;
  setting.url = std::string(kDefaultLibraryUrl);
  return setting;
}

}  // namespace tarvo
