// The INI reader of the POSIX build, with the lookup rules of the Windows profile functions
// (platform/ini_rules.h).
//
// Values come back as Shift-JIS. A file that is valid UTF-8 and holds non-ASCII text (the way
// files are written on Linux) is converted; any other file is taken as Shift-JIS bytes.
#include <string>
#include <string_view>

#include "platform/ini_rules.h"
#include "platform/platform.h"
#include "sjis/sjis.h"

namespace tarvo::platform {

StatusOr<IniTable> ReadIniFile(const std::string& path) {
  const StatusOr<std::optional<std::string>> text = ReadSettingsFileBytes(path);
  if (!text.ok()) return text.status();
  if (!text.value()) return IniTable();
  std::string_view body = *text.value();
  if (body.substr(0, 3) == kUtf8ByteOrderMark) body.remove_prefix(3);
  if (IsUtf8WithWideCharacters(body)) return IniTable(body, [](std::string_view s) { return Utf8ToCp932(s); });
  return IniTable(body);
}

}  // namespace tarvo::platform
