// Dynamic loading. The host program is the executable itself on POSIX, so "loading the host"
// means a handle to the running program.
#include <dlfcn.h>

#include "platform/platform.h"

namespace tarvo::platform {

namespace {

StatusOr<ModuleHandle> Loaded(void* handle, const std::string& path) {
  if (handle != nullptr) return handle;
  const char* why = ::dlerror();
  return Status(StatusKind::kNotFound, path, why != nullptr ? why : "");
}

}  // namespace

StatusOr<ModuleHandle> LoadHostProgram(std::string_view) { return Loaded(::dlopen(nullptr, RTLD_NOW), "/proc/self/exe"); }

StatusOr<ModuleHandle> LoadLibraryAt(const std::string& path) {
  // Local binding: the plug-in keeps its own copies of everything it links statically.
  return Loaded(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), path);
}

void* FindFunction(ModuleHandle module, const char* name) {
  if (module == nullptr) return nullptr;  // never the process-wide search of a null handle
  return ::dlsym(module, name);
}

void FreeModule(ModuleHandle module) {
  if (module != nullptr) ::dlclose(module);
}

}  // namespace tarvo::platform
