// What `mardel info` shows of the settings, and the warnings of the settings checked before a
// batch starts: the rows of settings/table.h that have an info label or are checked at start.
#pragma once

#include <string>
#include <vector>

#include "settings/sources.h"

namespace tarvo {

struct InfoLine {
  std::string label;  // the row's info label, or "Warning"
  std::string text;
};

// One line for each row with an info label, in table order (its value and where it came from),
// then one "Warning" line for each line of StartWarnings.
std::vector<InfoLine> SettingsInfo(const SettingSources& sources);

// The warnings of every row checked at start, in table order, one line each.
std::vector<std::string> StartWarnings(const SettingSources& sources);

}  // namespace tarvo
