// Plain file access with the Win32 file functions, and INI files through the system's profile
// reader. Paths are byte strings in the system's ANSI code page.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvo::platform {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (Valid()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  // Closes now and says whether closing worked (a write may fail only here).
  bool Close() {
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

using win32::SystemMessage;

}  // namespace

std::string win32::SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

namespace {

Status ReadFailure(const std::string& path, DWORD error) {
  const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  return {absent ? StatusKind::kNotFound : StatusKind::kUnreadable, path, SystemMessage(error)};
}

}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Status RemoveFile(const std::string& path) {
  if (::DeleteFileA(path.c_str()) != 0) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
  return {StatusKind::kWriteFailed, path, SystemMessage(error)};
}

Status MakeFolders(const std::string& path) {
  if (path.empty()) return {StatusKind::kWriteFailed, path, "no folder"};
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return {StatusKind::kWriteFailed, path, SystemMessage(ERROR_DIRECTORY)};
  }
  const std::size_t slash = path.find_last_of("\\/", path.size() - 2);
  // Not above a drive ("C:") or the start of a network path.
  if (slash != std::string::npos && slash > 2) {
    if (Status above = MakeFolders(path.substr(0, slash)); !above.ok()) return above;
  }
  if (::CreateDirectoryA(path.c_str(), nullptr) != 0 || ::GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return {StatusKind::kWriteFailed, path, SystemMessage(::GetLastError())};
}

StatusOr<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  WIN32_FIND_DATAA found{};
  const HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>();  // an empty folder
    return ReadFailure(path, error);
  }
  std::vector<FolderEntry> entries;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    FolderEntry entry;
    entry.name = found.cFileName;
    entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entry.mtime = static_cast<std::int64_t>((static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                            found.ftLastWriteTime.dwLowDateTime);
    entries.push_back(std::move(entry));
  } while (::FindNextFileA(find, &found) != 0);
  ::FindClose(find);
  return entries;
}

bool FileIdentity(const std::string& path, std::uint64_t& size, std::int64_t& mtime) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // 100-nanosecond units since 1601.
  mtime = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                    data.ftLastWriteTime.dwLowDateTime);
  return true;
}

Status ReadFileInParts(const std::string& path, const std::function<void(std::uint64_t size)>& size,
                       const std::function<void(std::string_view part)>& part, const StopToken& stop) {
  Handle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return ReadFailure(path, ::GetLastError());
  // A folder opens only with backup semantics, so anything that opened here is a file.
  LARGE_INTEGER known{};
  if (size && ::GetFileSizeEx(file.Get(), &known) && known.QuadPart > 0) {
    size(static_cast<std::uint64_t>(known.QuadPart));
  }
  char buffer[65536];
  for (;;) {
    if (stop.StopRequested()) return {StatusKind::kCancelled, path, "stopped"};
    DWORD n = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) return ReadFailure(path, ::GetLastError());
    if (n == 0) break;
    part(std::string_view(buffer, n));
  }
  return {};
}

StatusOr<std::string> ReadWholeFile(const std::string& path) {
  std::string data;
  const Status read = ReadFileInParts(
      path,
      [&data](std::uint64_t size) {
        // One allocation for the whole file, not a copy per doubling; none for a size that
        // could not be held anyway.
        if (size < (std::uint64_t{1} << 31)) data.reserve(static_cast<std::size_t>(size));
      },
      [&data](std::string_view part) { data.append(part); });
  if (!read.ok()) return read;
  return data;
}

Status WriteWholeFile(const std::string& path, std::string_view data) {
  Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return {StatusKind::kWriteFailed, path, SystemMessage(::GetLastError())};
  DWORD error = ERROR_SUCCESS;
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(file.Get(), data.data(), chunk, &written, nullptr) || written == 0) {
      error = ::GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
      break;
    }
    data.remove_prefix(written);
  }
  if (!file.Close() && error == ERROR_SUCCESS) error = ::GetLastError();
  if (error != ERROR_SUCCESS) return {StatusKind::kWriteFailed, path, SystemMessage(error)};
  return {};
}

namespace {

// The profile reader says nothing of a file it cannot read: tried first.
Status ProbeIniFile(const std::string& path) {
  if (!FileExists(path)) return {};
  Handle probe(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe.Valid()) return ReadFailure(path, ::GetLastError());
  return {};
}

}  // namespace

StatusOr<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& fallback) {
  if (Status probe = ProbeIniFile(path); !probe.ok()) return probe;
  // The profile reader returns the default for an absent file, section or key, trims the value
  // and drops one pair of surrounding quotes. It cuts values that do not fit, so grow until one does.
  std::string buffer(256, '\0');
  for (;;) {
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                               static_cast<DWORD>(buffer.size()), path.c_str());
    if (n + 1 < buffer.size() || buffer.size() >= (1u << 20)) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 4);
  }
}

StatusOr<std::vector<std::string>> ReadIniKeys(const std::string& path, const std::string& section) {
  if (Status probe = ProbeIniFile(path); !probe.ok()) return probe;
  std::vector<std::string> keys;
  if (!FileExists(path)) return keys;
  // Without a key name the profile reader gives every key name of the section, each ended by a
  // zero, the list by a second one; it cuts a list that does not fit, so grow until one does.
  std::string buffer(1024, '\0');
  for (;;) {
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                               static_cast<DWORD>(buffer.size()), path.c_str());
    if (n + 2 < buffer.size() || buffer.size() >= (1u << 20)) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 4);
  }
  for (std::size_t at = 0; at < buffer.size();) {
    const std::size_t end = std::min(buffer.find('\0', at), buffer.size());
    if (end > at) keys.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  return keys;
}

}  // namespace tarvo::platform
