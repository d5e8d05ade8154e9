/*
 * Binds the host's functions by name and calls three of them through stored pointers. Bind fills
 * functions_ in the order of kHostFunctionNames, so each wrapper reaches its function by the
 * compile-time index of its name.
 */
#include "plugin/host.h"

#include "abi/abi.h"
#include "plugin/messages.h"
#include "sjis/literal.h"

namespace tarvo {

namespace {

// Each entry of TARVO_HOST_FUNCTIONS becomes its name as a string literal, in the list's order.
#define TARVO_HOST_FUNCTION_NAME(name, use) #name,
constexpr const char* kHostFunctionNames[] = {TARVO_HOST_FUNCTIONS(TARVO_HOST_FUNCTION_NAME)};
#undef TARVO_HOST_FUNCTION_NAME

// The positions of the functions that are called, in the list above.
constexpr std::size_t IndexOf(std::string_view name) {
  for (std::size_t k = 0; k < std::size(kHostFunctionNames); ++k) {
    if (kHostFunctionNames[k] == name) return k;
  }
  // Past-the-end marks a name not in the list; the static_assert below then stops the build.
  return std::size(kHostFunctionNames);
}
constexpr std::size_t kInternetConnect = IndexOf("InternetConnectFunc");
constexpr std::size_t kHttpDownload = IndexOf("HTTPDownloadFunc");
constexpr std::size_t kIsbnCheck = IndexOf("ISBNChkFunc");
static_assert(std::size(kHostFunctionNames) == 16 && kIsbnCheck < 16 && kHttpDownload < 16 && kInternetConnect < 16);

}  // namespace

HostProgram::~HostProgram() {
  if (module_ != nullptr) platform::FreeModule(module_);
}

bool HostProgram::Bind() {
  platform::StatusOr<platform::ModuleHandle> module = platform::LoadHostProgram(kHostProgramFile);
  if (!module.ok()) {
    platform::ShowErrorBox(MessageFor(module.status()));
    return false;  // one box: every function would be missing too
  }
  // Kept before the lookups, so a missing function still leaves the module for the destructor to
  // free.
  module_ = module.value();
  for (std::size_t k = 0; k < functions_.size(); ++k) {
    functions_[k] = platform::FindFunction(module_, kHostFunctionNames[k]);
    // Stops at the first missing name, so at most one box is shown.
    if (functions_[k] == nullptr) {
      platform::ShowErrorBox("関数がありません。Mardel、または、プラグインのバージョンが古い可能性があります。"_sj);
      return false;
    }
  }
  return true;
}

std::string HostProgram::CheckCode(const std::string& code) const {
  const char* checked = reinterpret_cast<ISBNChkFuncType>(functions_[kIsbnCheck])(code.c_str());
  // A null result becomes empty, which callers read as a code to skip.
  return checked != nullptr ? std::string(checked) : std::string();
}

bool HostProgram::CanReach(const std::string& url) const {
  return reinterpret_cast<InternetConnectFuncType>(functions_[kInternetConnect])(url.c_str()) != 0;
}

bool HostProgram::Download(const std::string& filePath, const std::string& url) const {
  return reinterpret_cast<HTTPDownloadFuncType>(functions_[kHttpDownload])(filePath.c_str(), url.c_str()) != 0;
}

}  // namespace tarvo
