#include "plugin/settings.h"

#include <array>

#include "abi/store_setting.h"
#include "platform/platform.h"
#include "sjis/literal.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

struct SettingDefault {
  std::string BookRecord::*field;
  const char* key;
  std::string_view fallback;
};

// In the order they are filled; "TaxSet" is read twice. The keys are the host's, spelling included.
constexpr std::array<SettingDefault, 4> kSettingDefaults = {{
    {&BookRecord::Purchase, "PurachaseSet", "購入"_sj},
    {&BookRecord::Tax, "TaxSet", "0"},
    {&BookRecord::TaxAgain, "TaxSet", "0"},
    {&BookRecord::ReadState, "ReadSet", "既読"_sj},
}};

}  // namespace

StoreSetting PluginStoreSetting() { return ResolveStoreSetting(platform::LibraryFolder()); }

IntervalSetting PluginMinInterval() { return ResolveMinInterval(platform::LibraryFolder()); }

CacheSetting PluginCacheSetting(const std::string& dataDir) {
  return ResolveCacheSetting(platform::LibraryFolder(), dataDir);
}

std::string PluginSettingsFile() { return PluginSettingsPath(platform::LibraryFolder()); }

std::string HostSettingsPath() {
  return platform::ExecutableFolder() + platform::PathSeparator() + "Setting.ini";
}

void FillSettingsDefaults(const std::string& settingsPath, BookRecord& book) {
  for (const SettingDefault& s : kSettingDefaults) {
    std::string& field = book.*s.field;
    if (!field.empty()) continue;
    platform::StatusOr<std::string> value = platform::ReadIniString(settingsPath, "Entry", s.key, std::string(s.fallback));
    field = value.ok() ? std::move(value.value()) : std::string(s.fallback);
  }
}

}  // namespace tarvo
