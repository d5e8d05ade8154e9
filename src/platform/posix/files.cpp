// Plain file access over POSIX descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace tarvo::platform {

namespace {

// ENOENT and ENOTDIR both mean some part of the path is missing or not a folder, so both become
// kNotFound. Every other errno, EACCES or EISDIR for example, becomes kUnreadable, with strerror's
// words as the message.
Status ReadFailure(const std::string& path, int error) {
  return {error == ENOENT || error == ENOTDIR ? StatusKind::kNotFound : StatusKind::kUnreadable, path,
          std::strerror(error)};
}

}  // namespace

// Follows links and is true only for a regular file, so a folder, a FIFO or a dangling link gives
// false. An empty path is refused before stat is asked.
bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status RemoveFile(const std::string& path) {
  // A file that is already gone counts as removed, so a second call succeeds as well. errno is
  // read only after unlink failed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return {StatusKind::kWriteFailed, path, std::strerror(errno)};
}

Status MakeFolders(const std::string& path, Access access) {
  struct stat st {};
  if (path.empty()) return {StatusKind::kWriteFailed, path, "no folder"};
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Status() : Status(StatusKind::kWriteFailed, path, std::strerror(ENOTDIR));
  }
  // Searching from size()-2 skips a trailing slash. For "/x/y" the slash at 2 gives the parent
  // "/x". In "/x" the only slash is at 0, so the recursion stops there and the root is never made.
  // Each folder made on the way gets the same `access`.
  if (const std::size_t slash = path.find_last_of('/', path.size() - 2); slash != std::string::npos && slash > 0) {
    if (Status above = MakeFolders(path.substr(0, slash), access); !above.ok()) return above;
  }
  // EEXIST is accepted because the folder may appear between the stat above and this mkdir. The
  // mode asked for is still narrowed by the process umask.
  if (::mkdir(path.c_str(), access == Access::kOwnerOnly ? 0700 : 0777) == 0 || errno == EEXIST) return {};
  return {StatusKind::kWriteFailed, path, std::strerror(errno)};
}

Status RestrictFolderToOwner(const std::string& path) {
  // Through a descriptor of the folder itself: a link in its place is not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {StatusKind::kWriteFailed, path, std::strerror(errno)};
  const int changed = ::fchmod(fd, 0700);
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  if (changed != 0) return {StatusKind::kWriteFailed, path, std::strerror(error)};
  return {};
}

StatusOr<std::vector<std::string>> FolderNames(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return ReadFailure(path, errno);
  std::vector<std::string> names;
  // The names come in the order readdir gives, which is not sorted; only "." and ".." are dropped.
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

StatusOr<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return ReadFailure(path, errno);
  std::vector<FolderEntry> entries;
  while (const dirent* e = ::readdir(dir)) {
    FolderEntry entry;
    entry.name = e->d_name;
    // Only entries that FileIdentity confirms as regular files (links followed) are kept, so "."
    // and "..", folders and sockets drop out without a test of their own.
    if (FileIdentity(path + "/" + entry.name, entry.size, entry.mtime)) entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

bool FileIdentity(const std::string& path, std::uint64_t& size, std::int64_t& mtime) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds since the epoch: tv_sec 2 and tv_nsec 5 give 2000000005. `size` and `mtime` are
  // written only when the result is true.
  mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return true;
}

Status ReadFileInParts(const std::string& path, const std::function<void(std::uint64_t size)>& size,
                       const std::function<void(std::string_view part)>& part, const StopToken& stop) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadFailure(path, errno);
  struct stat st {};
  // Opening a folder read-only succeeds on POSIX, so folders are caught after the open; EISDIR
  // then becomes kUnreadable.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ReadFailure(path, EISDIR);
  }
  // Closed however this ends, also when a caller's function throws (out of memory).
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // `size` is optional and is called only for a regular file with a nonzero size. A FIFO or an
  // empty file gives no size hint, while `part` is always called.
  if (size && S_ISREG(st.st_mode) && st.st_size > 0) size(static_cast<std::uint64_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    // The stop token is asked before each read of up to 64 KiB, so a stop is seen between parts.
    if (stop.StopRequested()) return {StatusKind::kCancelled, path, "stopped"};
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(path, errno);
    }
    part(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return {};
}

StatusOr<std::string> ReadWholeFile(const std::string& path) {
  std::string data;
  // As on Windows: one allocation for the whole file, not a copy per doubling.
  const Status read = ReadFileInParts(
      path, [&data](std::uint64_t size) { data.reserve(static_cast<std::size_t>(size)); },
      [&data](std::string_view part) { data.append(part); });
  if (!read.ok()) return read;
  return data;
}

StatusOr<std::string> ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW makes a link in the last component fail with ELOOP; it is reported like any other
    // file that is not regular.
    if (errno == ELOOP) return Status(StatusKind::kUnreadable, path, "not a regular file");
    return ReadFailure(path, errno);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ReadFailure(path, errno);
  if (!S_ISREG(st.st_mode)) return Status(StatusKind::kUnreadable, path, "not a regular file");
  const auto tooLarge = [&path, maxBytes] {
    return Status(StatusKind::kTooLarge, path, "larger than " + std::to_string(maxBytes) + " bytes");
  };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(path, errno);
    }
    // A file that grows while it is read is held to the same limit.
    if (static_cast<std::uint64_t>(n) > maxBytes - data.size()) return tooLarge();
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

Status WriteWholeFile(const std::string& path, std::string_view data) {
  // Follows links and truncates an existing file, so a failed write leaves it short.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {StatusKind::kWriteFailed, path, std::strerror(errno)};
  int error = 0;
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  // A close error is reported only when no write error came first, so the first errno wins.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return {StatusKind::kWriteFailed, path, std::strerror(error)};
  return {};
}

}  // namespace tarvo::platform
