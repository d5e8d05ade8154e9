// A batch's own files: the result written whole, and the lock that keeps a second batch out of
// the data folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace tarvo::platform {

namespace {

Status WriteFailure(const std::string& path, int error) {
  return {StatusKind::kWriteFailed, path, std::strerror(error)};
}

// The folder of `path`, for syncing the entry a rename made.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Status ReplaceFileWhole(const std::string& path, std::string_view data, Access access) {
  if (path.empty()) return WriteFailure(path, ENOENT);
  const std::string temporary = path + std::string(kResultScratchSuffix);
  // A file left by a batch that died is replaced; a link planted there is removed, not followed.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return WriteFailure(path, errno);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            access == Access::kOwnerOnly ? 0600 : 0666);
  if (fd < 0) return WriteFailure(path, errno);
  int error = 0;
  while (!data.empty() && error == 0) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return WriteFailure(path, error);
  }
  // The new entry reaches the disk too; a folder that cannot be synced still holds the file.
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

Status ProbeResultFile(const std::string& path) {
  if (path.empty()) return WriteFailure(path, ENOENT);
  const std::string temporary = path + std::string(kResultScratchSuffix);
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return WriteFailure(path, errno);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return WriteFailure(path, errno);
  ::close(fd);
  ::unlink(temporary.c_str());
  return {};
}

void FileLock::Release() {
  if (handle_ == -1) return;
  const int fd = static_cast<int>(handle_);
  // Removed while still held: whoever opened it meanwhile sees, once it holds the lock, that the
  // path names another file or none, and tries again (TryLockFile).
  ::unlink(path_.c_str());
  ::close(fd);
  handle_ = -1;
}

StatusOr<FileLock> TryLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Not blocking: a FIFO planted there must not hang the batch.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP) {
      // A link planted there is removed itself, its target never touched (as on Windows).
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return WriteFailure(path, errno);
      continue;
    }
    if (fd < 0) return WriteFailure(path, errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return Status(StatusKind::kWriteFailed, path, "not a regular file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return FileLock();
      return WriteFailure(path, error);
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      return FileLock(fd, path);
    }
    ::close(fd);  // the last holder removed it as it let go: take the file that is there now
  }
  return Status(StatusKind::kWriteFailed, path, "the lock file keeps changing");
}

}  // namespace tarvo::platform
