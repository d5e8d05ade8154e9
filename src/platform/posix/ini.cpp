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

StatusOr<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& fallback) {
  if (!FileExists(path)) return fallback;
  StatusOr<std::string> text = ReadWholeFile(path);
  if (!text.ok()) return text.status();
  std::string_view body = text.value();
  if (body.substr(0, 3) == kUtf8ByteOrderMark) body.remove_prefix(3);
  std::string_view value;
  if (!FindIniValue(body, section, key, value)) return fallback;
  if (IsUtf8WithWideCharacters(body)) return Utf8ToCp932(value);
  return std::string(value);
}

}  // namespace tarvo::platform
