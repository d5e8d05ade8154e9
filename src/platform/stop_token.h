// A request to stop, as the code that must honour it sees it: a view of a flag that the stop
// button or Ctrl-C sets, read between steps of long work (codes of a batch, lines of a page,
// chunks of a download).
//
// The button's press only reaches the flag when someone services the wait window (Win32: its
// messages are handled on the batch's own thread; POSIX: a pending Ctrl-C is passed on). Work
// that runs long without returning to the batch loop therefore needs a token that services the
// window itself: such a token carries a `poll` function that StopRequested calls before it reads
// the flag. The poll must be cheap; the wait window's own one limits how often it does real work.
#pragma once

#include <atomic>

namespace tarvo::platform {

class StopToken {
 public:
  using Poll = void (*)(void* context);

  StopToken() = default;  // never asks to stop
  // REQUIRES: `flag` (and `context`) outlive the token and every copy of it.
  explicit StopToken(const std::atomic<bool>& flag, Poll poll = nullptr, void* context = nullptr)
      : flag_(&flag), poll_(poll), context_(context) {}

  bool StopRequested() const {
    if (poll_ != nullptr) poll_(context_);
    return flag_ != nullptr && flag_->load(std::memory_order_relaxed);
  }

 private:
  const std::atomic<bool>* flag_ = nullptr;
  Poll poll_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace tarvo::platform
