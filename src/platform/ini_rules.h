// How an INI file reads, with the lookup rules of the Windows profile functions: section and key
// names compare without regard to ASCII case, the first section of a name is the one searched,
// the first key in it wins, values are trimmed and lose one pair of surrounding quotes, lines
// beginning with ';' or '#' are comments. Portable: it works on the text, whoever read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The most a settings file may hold: a larger one is not read at all (kTooLarge).
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{1} << 20;
// The detail of that refusal, naming the limit.
std::string SettingsFileTooLargeDetail();

// An INI text walked once (WalkIni) into a table, for as many look-ups as a caller has: each a
// hash search, whatever the file's size. The first section of a name and, in it, the first key of
// a name are the ones kept, as FindIniValue has it.
class IniTable {
 public:
  IniTable() = default;
  // `convert` turns each key and value into Shift-JIS (the file's encoding known to the caller);
  // none: the bytes as they are.
  explicit IniTable(std::string_view text, const std::function<std::string(std::string_view)>& convert = {});

  // The value of `key` in [section]; nullptr when either is absent.
  const std::string* Find(std::string_view section, std::string_view key) const;
  // The key names of [section], in file order, a name given twice listed twice.
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  struct Section {
    std::vector<std::pair<std::string, std::string>> entries;  // in file order
    std::unordered_map<std::string, std::size_t> first;        // folded key name -> its first entry
  };
  const Section* SectionNamed(std::string_view section) const;
  std::unordered_map<std::string, Section> sections_;  // by folded name; only the first of a name
};

}  // namespace tarvo::platform
