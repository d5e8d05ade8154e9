// Numbers of settings: every numeric setting is read by ReadNumber, from its row's sources, within
// its row's range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "settings/sources.h"
#include "settings/table.h"

namespace tarvo {

// The whole number `text` holds (blanks around it allowed) when it lies in [least, most]; else
// kMalformed (subject: the text) saying why: "not a whole number" or "not in range L to M". For
// settings, whose every wrong value must be named with the true reason.
platform::StatusOr<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t least, std::int64_t most);

struct NumberSetting {
  std::int64_t value = 0;    // the row's default when no source gives one that will do
  std::string source;        // the variable's name or the settings file's path; empty for the default
  platform::Status problem;  // a settings file that is there but could not be read (then skipped)
  // One line for each value that will not do, naming its key (or variable), its value, where it
  // was set, why, and what is used instead: "MinIntervalMs=-1 in <tarvo.ini>: not in range 0 to
  // 600000 (milliseconds); 0 ms is used". Empty when every value set will do.
  std::string warning;
};

// The number of `row` (REQUIRES: row.IsNumber()): the first value of its sources that is not blank.
// A value that is no whole number in the row's range is named in the warning; then the next
// source is asked (BadNumber::kAskNextSource) or the default is used (kUseDefault).
NumberSetting ReadNumber(const SettingRow& row, const SettingSources& sources);

}  // namespace tarvo
