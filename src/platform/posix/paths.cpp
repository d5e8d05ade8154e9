// Paths of the running program and of this module, and the environment.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace tarvo::platform {

namespace {

// "/usr/bin/x" gives "/usr/bin", "/x" gives "/" and "x" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Any address inside this module, for dladdr.
void Anchor() {}

}  // namespace

char PathSeparator() { return '/'; }

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the length `n`. On failure the
  // current folder "." stands in.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  return FolderOf(std::string(buffer, static_cast<std::size_t>(n)));
}

std::string LibraryFolder() {
  Dl_info info{};
  // dladdr on Anchor names the file that holds this code, which may be a shared library rather
  // than the executable. When it fails, the executable's folder is used.
  if (::dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || info.dli_fname == nullptr) {
    return ExecutableFolder();
  }
  char resolved[PATH_MAX];
  // realpath resolves links, so the folder is the one the file really lies in. If it fails, the
  // name dladdr gave is used as it stands.
  if (::realpath(info.dli_fname, resolved) == nullptr) return FolderOf(info.dli_fname);
  return FolderOf(resolved);
}

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both give "".
  return value ? value : "";
}

Status SetEnvironmentValue(const char* name, const std::string& value) {
  if (::setenv(name, value.c_str(), 1) == 0) return {};
  return {StatusKind::kWriteFailed, name, std::strerror(errno)};
}

}  // namespace tarvo::platform
