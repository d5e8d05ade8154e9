/*
 * Resolves the library's use, base address and request interval from the setting sources. Each is
 * read on its own, and each adds its warning as a line of the setting's one warning text. The use
 * word is matched without regard to case against the names LibraryUseName gives. The address is
 * checked by the store's StoreUrlProblem.
 */
#include "settings/library_setting.h"

#include "settings/number.h"
#include "settings/store_setting.h"
#include "settings/table.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

constexpr LibraryUse kUses[] = {LibraryUse::kOff, LibraryUse::kFallback, LibraryUse::kReadings, LibraryUse::kBoth};

// Changes only ASCII capitals; every other byte stays as it is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void AddLine(std::string& warning, const std::string& line) {
  if (!line.empty()) warning += (warning.empty() ? "" : "\n") + line;
}

// The first value set decides: one that names no use leaves the library off.
std::string ResolveUse(const SettingSources& sources, LibrarySetting& setting) {
  std::string warning;
  LookUp(Setting(kLibraryUseSetting), sources, [&](const FoundValue& found) {
    if (const std::optional<LibraryUse> use = ParseLibraryUse(found.text)) {
      setting.use = *use;
    } else {
      // The lookup still stops here: a later source is not asked, and the use stays at its kOff
      // default.
      warning = found.name + "=" + found.text + found.place + ": not off, fallback, readings or both; off is used";
    }
    return true;
  });
  return warning;
}

// The first address set decides, checked as the store's is: one that will not do leaves the default.
std::string ResolveUrl(const SettingSources& sources, LibrarySetting& setting) {
  const SettingRow& row = Setting(kLibraryUrlSetting);
  std::string warning;
  // Set before the lookup, so a refused address, or none, leaves the default in place.
  setting.url = std::string(row.defaultText);
  LookUp(row, sources, [&](const FoundValue& found) {
    if (const std::string problem = StoreUrlProblem(found.text); !problem.empty()) {
      warning = "Library address \"" + AddressForMessage(found.text) + "\" (" + found.name + found.place +
                "): " + problem + "; " + std::string(row.defaultText) + " is used";
    } else {
      setting.url = found.text;
    }
    return true;
  });
  while (EndsWith(setting.url, "/")) setting.url.pop_back();
  return warning;
}

}  // namespace

std::optional<LibraryUse> ParseLibraryUse(std::string_view text) {
  const std::string word = Trim(text);
  for (LibraryUse use : kUses) {
    const std::string_view name = LibraryUseName(use);
    if (word.size() != name.size()) continue;
    bool same = true;
    // Only the input is lowered, as the names are already lower case: " Both " trims to "Both" and
    // matches "both".
    for (std::size_t k = 0; k < word.size() && same; ++k) same = Lower(word[k]) == name[k];
    if (same) return use;
  }
  return std::nullopt;
}

std::string_view LibraryUseName(LibraryUse use) {
  switch (use) {
    case LibraryUse::kOff: return "off";
    case LibraryUse::kFallback: return "fallback";
    case LibraryUse::kReadings: return "readings";
    case LibraryUse::kBoth: return "both";
  }
  // Reached only for a value outside the four enumerators.
  return "off";
}

LibrarySetting ResolveLibrarySetting(const SettingSources& sources) {
  LibrarySetting setting;
  AddLine(setting.warning, ResolveUse(sources, setting));
  AddLine(setting.warning, ResolveUrl(sources, setting));
  NumberSetting interval = ReadNumber(Setting(kLibraryIntervalSetting), sources);
  setting.minIntervalMs = interval.value;
  AddLine(setting.warning, interval.warning);
  return setting;
}

}  // namespace tarvo
