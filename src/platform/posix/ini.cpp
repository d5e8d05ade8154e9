// A small INI reader with the lookup rules of the Windows profile functions: section and key
// names compare without regard to ASCII case, the first section of a name is the one searched,
// the first key in it wins, values are trimmed and lose one pair of surrounding quotes, lines
// beginning with ';' or '#' are comments.
//
// Values come back as Shift-JIS. A file that is valid UTF-8 and holds non-ASCII text (the way
// files are written on Linux) is converted; any other file is taken as Shift-JIS bytes.
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "sjis/sjis.h"

namespace tarvo::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Well-formed UTF-8 with at least one multi-byte sequence.
bool IsUtf8Text(std::string_view s) {
  bool wide = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(s[i]));
    if (n == 0 || i + n > s.size()) return false;  // no sequence starts here, or it is cut off at the end
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    wide = wide || n > 1;
    i += n;
  }
  return wide;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

// Calls `entry(key, value)` for each "key=value" line of the first section named `section`, in
// file order, until it returns false.
template <typename Entry>
void ForEachEntry(std::string_view text, std::string_view section, Entry entry) {
  bool inSection = false, sectionSeen = false;
  for (std::string_view line : Lines(text)) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      const std::string_view name = TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      if (sectionSeen && inSection) return;  // only the first section of the name counts
      inSection = EqualsIgnoreAsciiCase(name, section);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!entry(TrimBlanks(line.substr(0, eq)), TrimBlanks(line.substr(eq + 1)))) return;
  }
}

// The raw value, or nothing when the section or key is absent.
bool FindValue(std::string_view text, std::string_view section, std::string_view key, std::string_view& value) {
  bool found = false;
  ForEachEntry(text, section, [&](std::string_view name, std::string_view v) {
    if (!EqualsIgnoreAsciiCase(name, key)) return true;
    value = v;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    found = true;
    return false;
  });
  return found;
}

// The file's text without a byte-order mark; nothing when there is no file.
StatusOr<std::string> IniText(const std::string& path) {
  if (!FileExists(path)) return std::string();
  StatusOr<std::string> text = ReadWholeFile(path);
  if (!text.ok()) return text.status();
  if (std::string_view(text.value()).substr(0, 3) == "\xEF\xBB\xBF") text.value().erase(0, 3);
  return text;
}

}  // namespace

StatusOr<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& fallback) {
  const StatusOr<std::string> text = IniText(path);
  if (!text.ok()) return text.status();
  const std::string_view body = text.value();
  std::string_view value;
  if (!FindValue(body, section, key, value)) return fallback;
  if (IsUtf8Text(body)) return Utf8ToCp932(value);
  return std::string(value);
}

StatusOr<std::vector<std::string>> ReadIniKeys(const std::string& path, const std::string& section) {
  const StatusOr<std::string> text = IniText(path);
  if (!text.ok()) return text.status();
  const std::string_view body = text.value();
  const bool utf8 = IsUtf8Text(body);
  std::vector<std::string> keys;
  ForEachEntry(body, section, [&](std::string_view key, std::string_view) {
    keys.push_back(utf8 ? Utf8ToCp932(key) : std::string(key));
    return true;
  });
  return keys;
}

}  // namespace tarvo::platform
