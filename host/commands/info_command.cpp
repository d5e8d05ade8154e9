// `mardel info`: what the plug-in reports about itself, and the settings it will run with.
#include "host/commands/command.h"

#include <iostream>
#include <string>

#include "abi/store_setting.h"
#include "files/file_names.h"
#include "host/basics/lookup.h"
#include "host/commands/command_support.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "sjis/text.h"

namespace tarvo::host {
namespace {

// The store the plug-in will use, found the way the plug-in finds it.
std::string StoreUrlForInfo() {
  const StoreSetting setting = ResolveStoreSetting(platform::ExecutableFolder());
  const std::string url = UrlWithoutCredentials(setting.url);
  if (!setting.source.empty()) return url + "  (" + setting.source + ")";
  return url + "  (placeholder: set " + kStoreUrlVariable + " or " + kPluginSettingsFile + ")";
}

}  // namespace

// What the plug-in will say of its settings before a batch: each line a warning.
std::string SettingWarnings() {
  const std::string folder = platform::ExecutableFolder();
  std::string warnings;
  for (const std::string& text : {ResolveStoreSetting(folder).warning, ResolveMinInterval(folder).warning,
                                  platform::DownloadTimeoutWarning()}) {
    for (const std::string& line : SplitLines(text)) {
      if (!line.empty()) warnings += "Warning:   " + line + "\n";
    }
  }
  return warnings;
}

namespace {

// The least interval between two requests, found the way the plug-in finds it.
std::string MinIntervalForInfo() {
  const IntervalSetting setting = ResolveMinInterval(platform::ExecutableFolder());
  return std::to_string(setting.milliseconds) + " ms between request starts  (" +
         (setting.source.empty() ? std::string("default") : setting.source) + ")";
}

int Info() {
  const std::string path = DefaultPluginPath();
  Plugin plugin(path);
  if (!plugin.Loaded()) {
    std::cerr << "mardel: " << plugin.Error() << "\n";
    return kExitIncomplete;
  }
  const Plugin::Info info = plugin.GetInfo();
  std::cout << "Plug-in:   " << path << "\n"
            << "Function:  " << platform::Cp932ToUtf8(info.funcName) << "\n"
            << "Title:     " << platform::Cp932ToUtf8(info.title) << "\n"
            << "Author:    " << platform::Cp932ToUtf8(info.author) << "\n"
            << "Version:   " << platform::Cp932ToUtf8(info.version) << "\n"
            << "Code:      " << platform::Cp932ToUtf8(info.code) << "\n"
            << "Store:     " << StoreUrlForInfo() << "\n"
            << "Interval:  " << MinIntervalForInfo() << "\n"
            << SettingWarnings();
  return 0;
}

}  // namespace

Command AddInfoCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("info", "Show what the plug-in reports about itself");
  return {command, [] { return Info(); }};
}

}  // namespace tarvo::host
