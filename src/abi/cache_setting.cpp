/*
 * Works out the page cache settings for a batch: how many days pages are kept, a size limit, the
 * folder and whether to refresh. Each value comes from its environment variable when set and not
 * blank, else from [Cache] of tarvo.ini in the settings folder. A number that cannot be read adds
 * a line to the warning, and its setting is left as it was. The days are read first, and when they
 * leave the cache off nothing else is read.
 */
#include "abi/cache_setting.h"

#include "abi/store_setting.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

// The variable's value when set, else the key's in [Cache] of tarvo.ini; where it came from.
struct Found {
  std::string text;
  std::string key;    // the variable's or the key's name
  std::string place;  // " in <tarvo.ini>" for a key
};

// A null variable skips the environment, and a blank one falls through to the file. An unreadable
// file or a blank key gives an empty Found, which counts as not set.
Found Lookup(const char* variable, const std::string& ini, const char* key) {
  if (variable != nullptr) {
    if (std::string value = Trim(platform::EnvironmentVariable(variable)); !value.empty()) return {value, variable, ""};
  }
  const platform::StatusOr<std::string> configured = platform::ReadIniString(ini, "Cache", key, "");
  if (!configured.ok() || Trim(configured.value()).empty()) return {};
  return {Trim(configured.value()), key, " in " + ini};
}

}  // namespace

CacheSetting ResolveCacheSetting(const std::string& settingsFolder, const std::string& dataDir) {
  CacheSetting setting;
  const std::string ini = PluginSettingsPath(settingsFolder);
  // Empty text gives 0 with no warning. A value outside 1..most also gives 0 but adds a line such
  // as "Days=abc in <ini>: <detail>; no page cache".
  const auto number = [&setting](const Found& found, std::int64_t most, const std::string& used) -> std::int64_t {
    if (found.text.empty()) return 0;
    const platform::StatusOr<std::int64_t> value = platform::ParseWholeNumber(found.text, 1, most);
    if (value.ok()) return value.value();
    setting.warning += (setting.warning.empty() ? "" : "\n") + found.key + "=" + found.text + found.place + ": " +
                       value.status().detail() + "; " + used;
    return 0;
  };
  setting.days = static_cast<int>(number(Lookup(kCacheDaysVariable, ini, "Days"), kMaxCacheDays, "no page cache"));
  if (!setting.On()) return setting;
  if (const std::int64_t mb = number(Lookup(nullptr, ini, "MaxMB"), kMaxCacheMaxMB, "200 MB is used"); mb > 0) {
    setting.maxMB = mb;
  }
  setting.folder = Lookup(kCacheDirVariable, ini, "Folder").text;
  if (setting.folder.empty()) setting.folder = dataDir + kCacheFolderName;
  // Trailing separators are removed, but a lone "/" is kept.
  while (setting.folder.size() > 1 && (setting.folder.back() == '/' || setting.folder.back() == '\\')) {
    setting.folder.pop_back();
  }
  // Only the exact text "1" turns refresh on.
  setting.refresh = platform::EnvironmentVariable(kCacheRefreshVariable) == "1";
  return setting;
}

}  // namespace tarvo
