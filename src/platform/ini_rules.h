// How an INI file reads, with the lookup rules of the Windows profile functions: section and key
// names compare without regard to ASCII case, the first section of a name is the one searched,
// the first key in it wins, values are trimmed and lose one pair of surrounding quotes, lines
// beginning with ';' or '#' are comments. Portable: it works on the text, whoever read it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tarvo::platform {

// One section header or "key = value" line of an INI text.
struct IniLine {
  bool header = false;           // a section header: `section` is its name, no key or value
  std::size_t number = 0;        // from 1; lines end at CR LF, lone CR or lone LF
  std::size_t sectionCount = 0;  // section headers before the line (0: before the first)
  std::string_view section;      // the name of the section it is in, trimmed
  std::string_view key;          // trimmed
  std::string_view value;        // trimmed, one pair of surrounding quotes removed
};

// Calls `each` for every section header and key line, in order, until it returns false. A line that is neither
// blank, a comment, a section header nor a key line is passed to `other` when one is given.
void WalkIni(std::string_view text, const std::function<bool(const IniLine&)>& each,
             const std::function<void(std::size_t number)>& other = {});

// The value of `key` in the first section named `section`; false when either is absent.
bool FindIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view& value);

}  // namespace tarvo::platform
