/*
 * Resolves the store URL and the least interval between requests. Each comes from its environment
 * variable, then from [Store] in tarvo.ini, then from a default.
 */
#include "abi/store_setting.h"

#include <algorithm>

#include "platform/platform.h"
#include "sjis/text.h"

namespace tarvo {

std::string PluginSettingsPath(const std::string& settingsFolder) {
  return settingsFolder + platform::PathSeparator() + kPluginSettingsFile;
}

StoreSetting ResolveStoreSetting(const std::string& settingsFolder) {
  StoreSetting setting;
  // Any non-empty variable wins as it is, untrimmed, and the file is never read.
  setting.url = platform::EnvironmentVariable(kStoreUrlVariable);
  if (!setting.url.empty()) {
    setting.source = kStoreUrlVariable;
    return setting;
  }
  const std::string ini = PluginSettingsPath(settingsFolder);
  platform::StatusOr<std::string> configured = platform::ReadIniString(ini, "Store", "BaseUrl", "");
  if (configured.ok()) {
    setting.url = Trim(configured.value());
  } else {
    // An unreadable file is recorded as the problem, so the placeholder is used with an empty
    // source.
    setting.problem = configured.status();
  }
  if (!setting.url.empty()) {
    setting.source = ini;
    return setting;
  }
  setting.url = kDefaultStoreUrl;
  return setting;
}

std::string StoreSetting::BaseUrl() const {
  std::string base = url;
  while (EndsWith(base, "/")) base.pop_back();
  return base;
}

std::int64_t ParseMinInterval(std::string_view text) {
  const std::string digits = Trim(text);
  if (digits.empty()) return -1;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    // Capping at each step keeps the value bounded, so "700000" gives 600000.
    value = std::min(value * 10 + (c - '0'), kMaxMinIntervalMs);
  }
  return value;
}

IntervalSetting ResolveMinInterval(const std::string& settingsFolder) {
  IntervalSetting setting;
  // A value that is refused (-1), such as "abc" or an empty one, falls through to the file.
  if (const std::int64_t fromVariable = ParseMinInterval(platform::EnvironmentVariable(kMinIntervalVariable));
      fromVariable >= 0) {
    setting.milliseconds = fromVariable;
    setting.source = kMinIntervalVariable;
    return setting;
  }
  const std::string ini = PluginSettingsPath(settingsFolder);
  const platform::StatusOr<std::string> configured = platform::ReadIniString(ini, "Store", "MinIntervalMs", "");
  // An unreadable file leaves 0 ms with an empty source and the problem recorded.
  if (!configured.ok()) {
    setting.problem = configured.status();
    return setting;
  }
  // A value in the file that is refused also leaves 0 ms with an empty source.
  if (const std::int64_t fromFile = ParseMinInterval(configured.value()); fromFile >= 0) {
    setting.milliseconds = fromFile;
    setting.source = ini;
  }
  return setting;
}

}  // namespace tarvo
