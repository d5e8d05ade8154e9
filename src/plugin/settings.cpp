#include "plugin/settings.h"

#include <array>

#include "abi/store_setting.h"
#include "files/file_names.h"
#include "platform/ini_rules.h"
#include "platform/platform.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "text/charset.h"

namespace tarvo {

namespace {

struct SettingDefault {
  std::string BookRecord::*field;
  std::string SettingsDefaults::*value;
  std::string_view key;
  std::string_view fallback;
};

// In the order they are filled; "TaxSet" is read twice. The keys are the host's, spelling included.
constexpr std::array<SettingDefault, 4> kSettingDefaults = {{
    {&BookRecord::Purchase, &SettingsDefaults::purchase, "PurachaseSet", "購入"_sj},
    {&BookRecord::Tax, &SettingsDefaults::tax, "TaxSet", "0"},
    {&BookRecord::TaxAgain, &SettingsDefaults::taxAgain, "TaxSet", "0"},
    {&BookRecord::ReadState, &SettingsDefaults::readState, "ReadSet", "既読"_sj},
}};

}  // namespace

StoreSetting PluginStoreSetting() { return ResolveStoreSetting(platform::LibraryFolder()); }

IntervalSetting PluginMinInterval() { return ResolveMinInterval(platform::LibraryFolder()); }

CacheSetting PluginCacheSetting(const std::string& dataDir) {
  return ResolveCacheSetting(platform::LibraryFolder(), dataDir);
}

std::string PluginSettingsFile() { return PluginSettingsPath(platform::LibraryFolder()); }

std::string HostSettingsPath() {
  return platform::ExecutableFolder() + platform::PathSeparator() + kHostSettingsFile;
}

SettingsDefaults ReadSettingsDefaults(const std::string& settingsPath) {
  std::string text;
  if (platform::FileExists(settingsPath)) {
    platform::StatusOr<std::string> read = platform::ReadWholeFile(settingsPath);
    // Unreadable: as absent. Converted whole, so that a value is read as the file was written.
    if (read.ok()) text = UserTextToSjis(read.value(), DetectUserTextEncoding(read.value()));
  }
  SettingsDefaults defaults;
  for (const SettingDefault& s : kSettingDefaults) {
    std::string_view value;
    defaults.*s.value = std::string(platform::FindIniValue(text, "Entry", s.key, value) ? value : s.fallback);
  }
  return defaults;
}

void FillSettingsDefaults(const SettingsDefaults& defaults, BookRecord& book) {
  for (const SettingDefault& s : kSettingDefaults) {
    std::string& field = book.*s.field;
    if (field.empty()) field = defaults.*s.value;
  }
}

}  // namespace tarvo
