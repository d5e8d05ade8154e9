/*
 * Reads the timeout as whole seconds through ReadNumber and hands it back as milliseconds, with
 * ReadNumber's warning.
 */
#include "settings/download_timeout.h"

#include "settings/number.h"
#include "settings/table.h"

namespace tarvo {

DownloadTimeoutSetting ResolveDownloadTimeout(const SettingSources& sources) {
  const NumberSetting seconds = ReadNumber(Setting(kDownloadTimeoutSetting), sources);
  return {std::chrono::seconds(seconds.value), seconds.warning};
}

DownloadTimeoutSetting ResolveDownloadTimeout() {
  // A list holding only the environment, so no settings file is read.
  return ResolveDownloadTimeout(SettingSources{{{SettingSource::Kind::kEnvironment, ""}}});
}

}  // namespace tarvo
