// A request to stop, as the code that must honour it sees it: a view of a flag that the stop
// button or Ctrl-C sets, read between steps of long work (codes of a batch, lines of a page,
// chunks of a download).
#pragma once

#include <atomic>

namespace tarvo::platform {

class StopToken {
 public:
  StopToken() = default;  // never asks to stop
  // REQUIRES: `flag` outlives the token and every copy of it.
  explicit StopToken(const std::atomic<bool>& flag) : flag_(&flag) {}

  bool StopRequested() const { return flag_ != nullptr && flag_->load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>* flag_ = nullptr;
};

}  // namespace tarvo::platform
