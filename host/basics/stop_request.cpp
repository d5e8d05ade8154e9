#include "host/basics/stop_request.h"

#include <atomic>
#include <csignal>

namespace tarvo::host {

namespace {

std::atomic<bool> stop_requested{false};
std::atomic<bool> quit_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");
volatile std::sig_atomic_t interrupts = 0;  // Ctrl-C presses since mardel started
volatile std::sig_atomic_t forwarding = 0;  // SIGTERM is passing itself on as SIGINT

extern "C" void OnStopSignal(int signal) {
  stop_requested.store(true);
  if (signal == SIGTERM) {
    quit_requested.store(true);
    // The plug-in listens for Ctrl-C only: its handler, when a batch runs, stops the batch and
    // hands the signal back here, where it is not counted as a press.
    forwarding = 1;
    std::raise(SIGINT);
    forwarding = 0;
    return;
  }
  if (forwarding != 0) return;
  interrupts = interrupts + 1;
  if (interrupts >= 2) quit_requested.store(true);
  if (interrupts >= 3) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

}  // namespace

void InstallStopHandlers() {
  std::signal(SIGINT, &OnStopSignal);
  std::signal(SIGTERM, &OnStopSignal);
}

bool BeginBatchStopScope() { return !stop_requested.load(); }

void EndBatchStopScope() {
  if (!quit_requested.load()) stop_requested.store(false);
}

bool QuitRequested() { return quit_requested.load(); }

platform::StopToken HostStopToken() { return platform::StopToken(stop_requested); }

}  // namespace tarvo::host
