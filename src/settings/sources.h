// Where a setting's value comes from, in order: the environment, then the plug-in's tarvo.ini.
// The first source that gives a value wins (a reader may pass over a value that will not do, see
// number.h), else the row's default. The sources are a list so that another settings file can
// stand between the two.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/file_names.h"
#include "platform/status.h"
#include "settings/table.h"

namespace tarvo {

// tarvo.ini in `settingsFolder` (a folder, without a separator at its end).
std::string PluginSettingsPath(const std::string& settingsFolder);

struct SettingSource {
  enum class Kind {
    kEnvironment,  // the row's variable
    kPluginFile,   // the row's key in a settings file of tarvo.ini's form, at `path`
  };
  Kind kind;
  std::string path;
};

struct SettingSources {
  std::vector<SettingSource> list;  // asked in this order

  // The environment, then tarvo.ini in `pluginFolder` (without a separator at its end).
  static SettingSources Plugin(const std::string& pluginFolder);
};

// A value one source gives, and how a message names it.
struct FoundValue {
  std::string text;    // the variable's value as set; the key's trimmed
  std::string name;    // the variable's or the key's name
  std::string place;   // "" for a variable, " in <file>" for a key
  std::string source;  // the variable's name or the file's path
};

// Hands each value that a source gives for `row` (a variable set to something, a key with a value
// that is not blank) to `take`, in the order of `sources`, until `take` returns true. A file is
// read only when its turn comes. Success, or the first settings file that is there but could not
// be read (it gives nothing).
platform::Status LookUp(const SettingRow& row, const SettingSources& sources,
                        const std::function<bool(const FoundValue&)>& take);

// The first value of `row` that is not blank, trimmed; empty when none is.
std::string FirstValue(const SettingRow& row, const SettingSources& sources);

// The keys of the section of group row `row` in the settings file at `path`, in file order, each
// with its value (a key given twice is listed twice). None when the file or the section is
// absent; the errors of platform::ReadIniFile. The file is read once.
platform::StatusOr<std::vector<std::pair<std::string, std::string>>> SectionEntries(const SettingRow& row,
                                                                                  const std::string& path);

}  // namespace tarvo
