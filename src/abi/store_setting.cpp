#include "abi/store_setting.h"

#include "platform/platform.h"
#include "sjis/text.h"

namespace tarvo {

StoreSetting ResolveStoreSetting(const std::string& settingsFolder) {
  StoreSetting setting;
  setting.url = platform::EnvironmentVariable(kStoreUrlVariable);
  if (!setting.url.empty()) {
    setting.source = kStoreUrlVariable;
    return setting;
  }
  const std::string ini = settingsFolder + platform::PathSeparator() + kPluginSettingsFile;
  platform::StatusOr<std::string> configured = platform::ReadIniString(ini, "Store", "BaseUrl", "");
  if (configured.ok()) {
    setting.url = Trim(configured.value());
  } else {
    setting.problem = configured.status();
  }
  if (!setting.url.empty()) {
    setting.source = ini;
    return setting;
  }
  setting.url = kDefaultStoreUrl;
  return setting;
}

}  // namespace tarvo
