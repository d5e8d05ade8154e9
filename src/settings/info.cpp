/*
 * Walks the rows of the settings table twice: once for the lines `mardel info` shows, once for the
 * warnings checked before a batch. Each row goes by its id to its own resolver. A row that has an
 * info label or is checked at start, but has no case in these switches, shows an empty text or
 * warns of nothing.
 */
#include "settings/info.h"

#include "settings/download_timeout.h"
#include "settings/library_setting.h"
#include "settings/store_setting.h"
#include "settings/table.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

// What `mardel info` shows of a row with an info label.
std::string Shown(const SettingRow& row, const SettingSources& sources) {
  switch (row.id) {
    case kStoreUrlSetting: {
      const StoreSetting setting = ResolveStoreSetting(sources);
      const std::string url = UrlWithoutCredentials(setting.url);
      // A non-empty source means a variable or a file gave the address; the user name and password
      // are cut out before it is shown.
      if (!setting.source.empty()) return url + "  (" + setting.source + ")";
      return url + "  (placeholder: set " + row.variable + " or " + kPluginSettingsFile + ")";
    }
    case kMinIntervalSetting: {
      const IntervalSetting setting = ResolveMinInterval(sources);
      return std::to_string(setting.milliseconds) + " ms between request starts  (" +
             (setting.source.empty() ? std::string("default") : setting.source) + ")";
    }
    default:
      return {};
  }
}

// The warning of a row checked at start, one line per value that will not do.
std::string Warning(const SettingRow& row, const SettingSources& sources) {
  switch (row.id) {
    case kStoreUrlSetting:
      return ResolveStoreSetting(sources).warning;
    case kMinIntervalSetting:
      return ResolveMinInterval(sources).warning;
    case kDownloadTimeoutSetting:
      return ResolveDownloadTimeout(sources).warning;
    // The library's three keys are read, and warned of, together.
    case kLibraryUseSetting:
      return ResolveLibrarySetting(sources).warning;
    default:
      return {};
  }
}

}  // namespace

std::vector<std::string> StartWarnings(const SettingSources& sources) {
  std::vector<std::string> warnings;
  for (const SettingRow& row : SettingRows()) {
    if (!row.checkedAtStart) continue;
    // A resolver may join several warnings with newlines; each becomes its own entry, and empty
    // ones are dropped.
    for (std::string& line : SplitLines(Warning(row, sources))) {
      if (!line.empty()) warnings.push_back(std::move(line));
    }
  }
  return warnings;
}

std::vector<InfoLine> SettingsInfo(const SettingSources& sources) {
  std::vector<InfoLine> lines;
  for (const SettingRow& row : SettingRows()) {
    if (!row.infoLabel.empty()) lines.push_back({std::string(row.infoLabel), Shown(row, sources)});
  }
  // Warnings are added after every value line, so they all stand at the end.
  for (std::string& warning : StartWarnings(sources)) lines.push_back({"Warning", std::move(warning)});
  return lines;
}

}  // namespace tarvo
