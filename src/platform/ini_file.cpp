// The INI look-ups of both builds, on the table that ReadIniFile (posix/ or win32/) reads.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/ini_rules.h"
#include "platform/platform.h"

namespace tarvo::platform {

StatusOr<std::optional<std::string>> ReadSettingsFileBytes(const std::string& path) {
  if (!FileExists(path)) return std::optional<std::string>();
  // The size first: a file far too large (a sparse one of gigabytes) is never read.
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  if (FileIdentity(path, size, mtime) && size > kMaxSettingsFileBytes) {
    return Status(StatusKind::kTooLarge, path, SettingsFileTooLargeDetail());
  }
  StatusOr<std::string> text = ReadWholeFile(path);
  if (!text.ok()) return text.status();
  // It may have grown since its size was read.
  if (text.value().size() > kMaxSettingsFileBytes) return Status(StatusKind::kTooLarge, path, SettingsFileTooLargeDetail());
  return std::optional<std::string>(std::move(text).value());
}

StatusOr<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& fallback) {
  const StatusOr<IniTable> table = ReadIniFile(path);
  if (!table.ok()) return table.status();
  const std::string* value = table.value().Find(section, key);
  return value != nullptr ? *value : fallback;
}

StatusOr<std::vector<std::string>> ReadIniKeys(const std::string& path, const std::string& section) {
  const StatusOr<IniTable> table = ReadIniFile(path);
  if (!table.ok()) return table.status();
  return table.value().Keys(section);
}

}  // namespace tarvo::platform
