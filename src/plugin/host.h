// The host program's services, bound by name at the start of each batch and released at its end.
//
// Bind loads the host program (on POSIX: the running program) and looks its sixteen functions
// up in the host's order; a missing program or function is shown in one error box. Only three
// functions are ever called; the other thirteen are looked up so that an outdated host is
// refused before a batch begins.
#pragma once

#include <array>
#include <string>

#include "files/file_names.h"
#include "platform/platform.h"

namespace tarvo {

class HostProgram {
 public:
  HostProgram() = default;
  ~HostProgram();  // releases the host module when held
  HostProgram(const HostProgram&) = delete;
  HostProgram& operator=(const HostProgram&) = delete;

  // True when all sixteen names were found; otherwise one error box has been shown.
  bool Bind();

  // REQUIRES for the three: a successful Bind().
  // The checked form of `code`, copied at once; empty means the code is to be skipped.
  std::string CheckCode(const std::string& code) const;
  // True when the host can reach `url`.
  bool CanReach(const std::string& url) const;
  // Has the host download `url` into `filePath`; true when the host says it saved the page.
  bool Download(const std::string& filePath, const std::string& url) const;

 private:
  platform::ModuleHandle module_ = nullptr;
  std::array<void*, 16> functions_{};
};

}  // namespace tarvo
