/*
 * Builds a CacheSetting from the setting sources. The day count is read first; only when it turns
 * the cache on are the size limit, the folder and the refresh flag read. Each number's warning is
 * added to one text, a line at a time.
 */
#include "settings/cache_setting.h"

#include "settings/number.h"
#include "settings/table.h"

namespace tarvo {

CacheSetting ResolveCacheSetting(const SettingSources& sources, const std::string& dataDir) {
  CacheSetting setting;
  const auto warn = [&setting](const std::string& warning) {
    if (!warning.empty()) setting.warning += (setting.warning.empty() ? "" : "\n") + warning;
  };
  const NumberSetting days = ReadNumber(Setting(kCacheDaysSetting), sources);
  warn(days.warning);
  setting.days = static_cast<int>(days.value);
  // While the cache is off, the other keys are not read, so they give no warnings.
  if (!setting.On()) return setting;
  const NumberSetting maxMB = ReadNumber(Setting(kCacheMaxMBSetting), sources);
  warn(maxMB.warning);
  setting.maxMB = maxMB.value;
  setting.folder = FirstValue(Setting(kCacheFolderSetting), sources);
  if (setting.folder.empty()) setting.folder = dataDir + std::string(Setting(kCacheFolderSetting).defaultText);
  // `size() > 1` keeps a lone "/" or "\" as it is.
  while (setting.folder.size() > 1 && (setting.folder.back() == '/' || setting.folder.back() == '\\')) {
    setting.folder.pop_back();
  }
  LookUp(Setting(kCacheRefreshSetting), sources, [&setting](const FoundValue& found) {
    setting.refresh = found.text == "1";
    return true;
  });
  return setting;
}

}  // namespace tarvo
