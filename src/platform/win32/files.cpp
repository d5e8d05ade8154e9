// Plain file access with the Win32 file functions, and INI files read once and walked by the
// portable rules. Paths are byte strings in the system's ANSI code page.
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

Status MakeFolders(const std::string& path, Access access) {
  if (path.empty()) return {StatusKind::kWriteFailed, path, "no folder"};
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return {StatusKind::kWriteFailed, path, SystemMessage(ERROR_DIRECTORY)};
  }
  const std::size_t slash = path.find_last_of("\\/", path.size() - 2);
  // Not above a drive ("C:") or the start of a network path.
  if (slash != std::string::npos && slash > 2) {
    if (Status above = MakeFolders(path.substr(0, slash), access); !above.ok()) return above;
  }
  if (::CreateDirectoryA(path.c_str(), nullptr) != 0 || ::GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return {StatusKind::kWriteFailed, path, SystemMessage(::GetLastError())};
}

// A folder made under the user's profile is the user's alone already; one elsewhere takes what
// the folder above passes on, as every file the plug-in writes does.
Status RestrictFolderToOwner(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {StatusKind::kWriteFailed, path, SystemMessage(::GetLastError())};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {StatusKind::kWriteFailed, path, SystemMessage(ERROR_DIRECTORY)};
  return {};
}

StatusOr<std::vector<std::string>> FolderNames(const std::string& path) {
  WIN32_FIND_DATAA found{};
  const HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::vector<std::string>();
    return ReadFailure(path, error);
  }
  std::vector<std::string> names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileA(find, &found) != 0);
  ::FindClose(find);
  return names;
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

StatusOr<std::string> ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
  // The reparse point itself is opened, never what it leads to; a folder does not open without
  // backup semantics, and a device or a pipe is told by its type before anything is read.
  Handle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Status(StatusKind::kUnreadable, path, "not a regular file");
    }
    return ReadFailure(path, error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return Status(StatusKind::kUnreadable, path, "not a regular file");
  }
  const auto tooLarge = [&path, maxBytes] {
    return Status(StatusKind::kTooLarge, path, "larger than " + std::to_string(maxBytes) + " bytes");
  };
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > maxBytes) return tooLarge();
  std::string data;
  data.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) return ReadFailure(path, ::GetLastError());
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (n > maxBytes - data.size()) return tooLarge();
    data.append(buffer, n);
  }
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

// UTF-16 units after a byte-order mark, little- or big-endian (an odd last byte is dropped), as
// UTF-8: the text is walked in an encoding whose line breaks, brackets and '=' are plain bytes.
std::string Utf16FileToUtf8(std::string_view bytes, bool bigEndian) {
  std::wstring wide(bytes.size() / 2, L'\0');
  for (std::size_t k = 0; k < wide.size(); ++k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]), b = static_cast<unsigned char>(bytes[2 * k + 1]);
    wide[k] = static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  if (wide.empty()) return {};
  const int n = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

// The file is read once and walked by the portable rules (the system's profile reader would read
// the whole file again for every key). Its encodings are those the profile reader takes.
StatusOr<IniTable> ReadIniFile(const std::string& path) {
  const StatusOr<std::optional<std::string>> text = ReadSettingsFileBytes(path);
  if (!text.ok()) return text.status();
  if (!text.value()) return IniTable();
  const std::string_view body = *text.value();
  const auto toCp932 = [](std::string_view utf8) { return Utf8ToCp932(utf8); };
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return IniTable(body.substr(3), toCp932);
  if (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF") {
    return IniTable(Utf16FileToUtf8(body.substr(2), body[0] == '\xFE'), toCp932);
  }
  return IniTable(body);
}

}  // namespace tarvo::platform
