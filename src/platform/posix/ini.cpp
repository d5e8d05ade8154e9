// The INI reader of the POSIX build, with the lookup rules of the Windows profile functions
// (platform/ini_rules.h).
//
// Values come back as Shift-JIS. A file that is valid UTF-8 and holds non-ASCII text (the way
// files are written on Linux) is converted; any other file is taken as Shift-JIS bytes.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_rules.h"
#include "platform/platform.h"
#include "sjis/sjis.h"

namespace tarvo::platform {

namespace {

// The file's text without a byte-order mark; the empty text when there is no file.
StatusOr<std::string> IniText(const std::string& path) {
  if (!FileExists(path)) return std::string();
  StatusOr<std::string> text = ReadWholeFile(path);
  if (!text.ok()) return text.status();
  if (std::string_view(text.value()).substr(0, 3) == kUtf8ByteOrderMark) text.value().erase(0, 3);
  return text;
}

}  // namespace

StatusOr<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& fallback) {
  const StatusOr<std::string> text = IniText(path);
  if (!text.ok()) return text.status();
  const std::string_view body = text.value();
  std::string_view value;
  if (!FindIniValue(body, section, key, value)) return fallback;
  if (IsUtf8WithWideCharacters(body)) return Utf8ToCp932(value);
  return std::string(value);
}

StatusOr<std::vector<std::string>> ReadIniKeys(const std::string& path, const std::string& section) {
  const StatusOr<std::string> text = IniText(path);
  if (!text.ok()) return text.status();
  const std::string_view body = text.value();
  const bool utf8 = IsUtf8WithWideCharacters(body);
  std::vector<std::string> keys;
  bool inSection = false;  // in the first section of the name, the one searched
  WalkIni(body, [&](const IniLine& line) {
    if (line.header) {
      if (inSection) return false;
      inSection = EqualsIgnoreAsciiCase(line.section, section);
      return true;
    }
    if (inSection) keys.push_back(utf8 ? Utf8ToCp932(line.key) : std::string(line.key));
    return true;
  });
  return keys;
}

}  // namespace tarvo::platform
