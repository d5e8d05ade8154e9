// `mardel info`: what the plug-in reports about itself, and the settings it will run with.
#include "host/commands/command.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "host/basics/lookup.h"
#include "host/commands/command_support.h"
#include "platform/platform.h"
#include "settings/info.h"
#include "settings/sources.h"
#include "sjis/text.h"

namespace tarvo::host {

// What the plug-in will say of its settings before a batch: each line a warning.
std::string SettingWarnings() {
  std::string warnings;
  for (const std::string& line : StartWarnings(SettingSources::Plugin(platform::ExecutableFolder()))) {
    warnings += "Warning:   " + line + "\n";
  }
  return warnings;
}

namespace {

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
            << "Code:      " << platform::Cp932ToUtf8(info.code) << "\n";
  // The settings the plug-in will use, found the way it finds them (settings/table.h).
  for (const InfoLine& line : SettingsInfo(SettingSources::Plugin(platform::ExecutableFolder()))) {
    std::string label = line.label + ":";
    label.resize(std::max<std::size_t>(label.size() + 1, 11), ' ');
    std::cout << label << line.text << "\n";
  }
  return 0;
}

}  // namespace

Command AddInfoCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("info", "Show what the plug-in reports about itself");
  return {command, [] { return Info(); }};
}

}  // namespace tarvo::host
