// A batch's own files: the result written whole, and the lock that keeps a second batch out of
// the data folder.
#include "platform/win32/windows_api.h"

#include <string>

#include "platform/platform.h"

namespace tarvo::platform {

namespace {

Status WriteFailure(const std::string& path, DWORD error) {
  return {StatusKind::kWriteFailed, path, win32::SystemMessage(error)};
}

bool IsAbsence(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// Access: the file takes what its folder passes on (see RestrictFolderToOwner).
Status ReplaceFileWhole(const std::string& path, std::string_view data, Access /*access*/) {
  if (path.empty()) return WriteFailure(path, ERROR_PATH_NOT_FOUND);
  const std::string temporary = path + std::string(kResultScratchSuffix);
  // A file left by a batch that died is replaced; a link planted there is removed, not followed.
  if (!::DeleteFileA(temporary.c_str()) && !IsAbsence(::GetLastError())) return WriteFailure(path, ::GetLastError());
  const HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return WriteFailure(path, ::GetLastError());
  DWORD error = ERROR_SUCCESS;
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) {
      error = ::GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
      break;
    }
    data.remove_prefix(written);
  }
  if (error == ERROR_SUCCESS && !::FlushFileBuffers(file)) error = ::GetLastError();
  if (!::CloseHandle(file) && error == ERROR_SUCCESS) error = ::GetLastError();
  if (error == ERROR_SUCCESS &&
      !::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    ::DeleteFileA(temporary.c_str());
    return WriteFailure(path, error);
  }
  return {};
}

Status ProbeResultFile(const std::string& path) {
  if (path.empty()) return WriteFailure(path, ERROR_PATH_NOT_FOUND);
  const std::string temporary = path + std::string(kResultScratchSuffix);
  if (!::DeleteFileA(temporary.c_str()) && !IsAbsence(::GetLastError())) return WriteFailure(path, ::GetLastError());
  // Deleted when closed: nothing is left, however the program ends.
  const HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return WriteFailure(path, ::GetLastError());
  ::CloseHandle(file);
  return {};
}

void FileLock::Release() {
  if (handle_ == -1) return;
  ::CloseHandle(AsHandle(handle_));  // the file was opened to be deleted on close
  handle_ = -1;
}

StatusOr<FileLock> TryLockFile(const std::string& path) {
  // No sharing: while the handle is open, every other open of the file fails. A link planted at
  // the path is opened (and so deleted) itself; its target is never touched.
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        ::GetFileType(file) == FILE_TYPE_DISK) {
      return FileLock(reinterpret_cast<std::intptr_t>(file), path);
    }
    ::CloseHandle(file);
    return Status(StatusKind::kWriteFailed, path, "not a regular file");
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return FileLock();
  // A file whose last holder just let go stays, being deleted, for a moment: busy, not broken.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return FileLock();
  }
  return WriteFailure(path, error);
}

}  // namespace tarvo::platform
