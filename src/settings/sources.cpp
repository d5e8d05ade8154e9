/*
 * Finds a setting's value by asking each source in turn: the row's environment variable, or the
 * row's key in a settings file that is read when its turn comes. LookUp hands each non-empty value
 * to the caller's function, which decides whether to stop; FirstValue is built on it.
 */
#include "settings/sources.h"

#include "platform/platform.h"
#include "sjis/text.h"

namespace tarvo {

std::string PluginSettingsPath(const std::string& settingsFolder) {
  return settingsFolder + platform::PathSeparator() + kPluginSettingsFile;
}

SettingSources SettingSources::Plugin(const std::string& pluginFolder) {
  return {{{SettingSource::Kind::kEnvironment, ""}, {SettingSource::Kind::kPluginFile, PluginSettingsPath(pluginFolder)}}};
}

platform::Status LookUp(const SettingRow& row, const SettingSources& sources,
                        const std::function<bool(const FoundValue&)>& take) {
  platform::Status problem;
  for (const SettingSource& source : sources.list) {
    if (source.kind == SettingSource::Kind::kEnvironment) {
      // A row without a variable is not read from the environment.
      if (row.variable == nullptr) continue;
      std::string value = platform::EnvironmentVariable(row.variable);
      if (!value.empty() && take({std::move(value), row.variable, "", row.variable})) break;
      continue;
    }
    // Only rows kept in the plug-in file and having a key are read from a file source.
    if (row.file != SettingFile::kPlugin || row.key.empty()) continue;
    const platform::StatusOr<std::string> configured =
        platform::ReadIniString(source.path, std::string(row.section), std::string(row.key), "");
    if (!configured.ok()) {
      // Only the first unreadable file is reported; later sources are still asked.
      if (problem.ok()) problem = configured.status();
      continue;
    }
    std::string value = Trim(configured.value());
    // A file's value is trimmed before the blank check; an environment value is handed on as set.
    if (!value.empty() && take({std::move(value), std::string(row.key), " in " + source.path, source.path})) break;
  }
  return problem;
}

std::string FirstValue(const SettingRow& row, const SettingSources& sources) {
  std::string first;
  LookUp(row, sources, [&first](const FoundValue& found) {
    first = Trim(found.text);
    return !first.empty();
  });
  return first;
}

platform::StatusOr<std::vector<std::pair<std::string, std::string>>> SectionEntries(const SettingRow& row,
                                                                                  const std::string& path) {
  const std::string section(row.section);
  const platform::StatusOr<platform::IniTable> table = platform::ReadIniFile(path);
  if (!table.ok()) return table.status();
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::string& key : table.value().Keys(section)) {
    const std::string* text = table.value().Find(section, key);
    // A key that Find gives no value for is listed with an empty text.
    entries.emplace_back(std::move(key), text != nullptr ? *text : std::string());
  }
  return entries;
}

}  // namespace tarvo
