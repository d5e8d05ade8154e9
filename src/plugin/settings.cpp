/*
 * Resolves each plug-in setting from sources rebuilt over the plug-in library's folder on every
 * call, and reads the host's defaults for the fields a page never gives. ReadSettingsDefaults
 * reads the settings file once into a SettingsDefaults, and FillSettingsDefaults then copies those
 * values into the empty fields of each book. Both walk one table, kSettingDefaults, which ties
 * each record field to a member of SettingsDefaults and to the setting row that names its section,
 * key and default text.
 */
#include "plugin/settings.h"

#include <array>

#include "files/file_names.h"
#include "platform/ini_rules.h"
#include "platform/platform.h"
#include "settings/sources.h"
#include "settings/table.h"
#include "sjis/text.h"
#include "text/charset.h"

namespace tarvo {

namespace {

// One row of the table: the record field to fill, a pointer to the SettingsDefaults member that
// carries its value between the two functions, and the setting looked up.
struct SettingDefault {
  columns::Field field;
  std::string SettingsDefaults::*value;
  SettingId setting;  // its key and default
};

// In the order they are filled; "TaxSet" is read twice.
constexpr std::array<SettingDefault, 4> kSettingDefaults = {{
    {columns::kPurchase, &SettingsDefaults::purchase, kPurchaseSetting},
    {columns::kTax, &SettingsDefaults::tax, kTaxSetting},
    {columns::kTaxAgain, &SettingsDefaults::taxAgain, kTaxSetting},
    {columns::kReadState, &SettingsDefaults::readState, kReadStateSetting},
}};

}  // namespace

SettingSources PluginSettingSources() { return SettingSources::Plugin(platform::LibraryFolder()); }

StoreSetting PluginStoreSetting() { return ResolveStoreSetting(PluginSettingSources()); }

IntervalSetting PluginMinInterval() { return ResolveMinInterval(PluginSettingSources()); }

LibrarySetting PluginLibrarySetting() { return ResolveLibrarySetting(PluginSettingSources()); }

DownloadTimeoutSetting PluginDownloadTimeout() { return ResolveDownloadTimeout(PluginSettingSources()); }

CacheSetting PluginCacheSetting(const std::string& dataDir) {
  return ResolveCacheSetting(PluginSettingSources(), dataDir);
}

std::string PluginSettingsFile() { return PluginSettingsPath(platform::LibraryFolder()); }

std::string HostSettingsPath() {
  return platform::ExecutableFolder() + platform::PathSeparator() + kHostSettingsFile;
}

SettingsDefaults ReadSettingsDefaults(const std::string& settingsPath) {
  std::string text;
  // A file that is absent or unreadable leaves `text` empty, so every lookup below fails and each
  // member takes its row's default text.
  if (platform::FileExists(settingsPath)) {
    platform::StatusOr<std::string> read = platform::ReadWholeFile(settingsPath);
    // Unreadable: as absent. Converted whole, so that a value is read as the file was written.
    if (read.ok()) text = UserTextToSjis(read.value(), DetectUserTextEncoding(read.value()));
  }
  SettingsDefaults defaults;
  for (const SettingDefault& s : kSettingDefaults) {
    const SettingRow& row = Setting(s.setting);
    std::string_view value;
    // FindIniValue sets `value` only when it finds the key; otherwise the row's defaultText is
    // copied. The copy into std::string is needed because `value` views into `text` or the row.
    defaults.*s.value = std::string(platform::FindIniValue(text, row.section, row.key, value) ? value : row.defaultText);
  }
  return defaults;
}

void FillSettingsDefaults(const SettingsDefaults& defaults, BookRecord& book) {
  for (const SettingDefault& s : kSettingDefaults) {
    std::string& field = book[s.field];
    // Only an empty field takes the default, so a value already set in the record stays.
    if (field.empty()) field = defaults.*s.value;
  }
}

}  // namespace tarvo
