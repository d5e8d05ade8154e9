// `mardel info`: what the plug-in reports about itself, and the settings it will run with (the
// library's among them, with its credit while it is on).
#include "host/commands/command.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "host/basics/lookup.h"
#include "host/commands/command_support.h"
#include "host/formats/library_credit.h"
#include "platform/platform.h"
#include "settings/info.h"
#include "settings/library_setting.h"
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
  const auto show = [](const std::string& label, const std::string& text) {
    std::string shown = label.empty() ? label : label + ":";
    shown.resize(std::max<std::size_t>(shown.size() + 1, 11), ' ');
    std::cout << shown << text << "\n";
  };
  const SettingSources sources = SettingSources::Plugin(platform::ExecutableFolder());
  const std::vector<InfoLine> settings = SettingsInfo(sources);
  for (const InfoLine& line : settings) {
    if (line.label != "Warning") show(line.label, line.text);
  }
  // The library's settings, and while it is on the credit its terms require; the warnings last.
  for (const LabelledLine& line : LibraryInfoLines(ResolveLibrarySetting(sources))) show(line.label, line.text);
  for (const InfoLine& line : settings) {
    if (line.label == "Warning") show(line.label, line.text);
  }
  return 0;
}

}  // namespace

Command AddInfoCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("info", "Show what the plug-in reports about itself");
  return {command, [] { return Info(); }};
}

}  // namespace tarvo::host
