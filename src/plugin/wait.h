// The wait window of one batch, and the stop request that its button raises (Ctrl-C on POSIX).
// The driver steps it once per code; the driver, the page parser and the downloads read the
// request through a StopToken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stop_token.h"

namespace tarvo {

// The progress line's tally: "found F, failed X", and once a code is done an estimate of the time
// left from the pace so far ("about 2 min left"); `done` codes of `total` in `elapsedMicroseconds`.
std::string ProgressTally(std::size_t found, std::size_t failed, std::size_t done, std::size_t total,
                          std::int64_t elapsedMicroseconds);

class WaitWindow {
 public:
  WaitWindow();  // creates the (hidden) window; no stop requested yet
  ~WaitWindow();
  WaitWindow(const WaitWindow&) = delete;
  WaitWindow& operator=(const WaitWindow&) = delete;

  // Shows the position and services pending messages once; a press of the stop button since
  // the last step raises the stop request here.
  void Step(int position, int total, std::string_view code, std::string_view tally = {});
  // Ends the progress display; the destructor does it too.
  void End();

  bool StopRequested() const { return stop_.load(); }
  // For long work between two steps (a download, a parse): asking it services the window, so a
  // press of the button (or Ctrl-C) during that work stops it there.
  platform::StopToken StopToken() const { return platform::StopToken(stop_, &Service); }

 private:
  // The stop button: raises the request and ends the display.
  static void OnStopPressed(void* window);
  static void Service(void*);

  std::atomic<bool> stop_{false};
};

}  // namespace tarvo
