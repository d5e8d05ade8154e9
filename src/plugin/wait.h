// The wait window of one batch, and the stop request that its button raises (Ctrl-C on POSIX).
// The driver steps it once per code; the driver, the page parser and the downloads read the
// request through a StopToken.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/stop_token.h"

namespace tarvo {

class WaitWindow {
 public:
  WaitWindow();  // creates the (hidden) window; no stop requested yet
  ~WaitWindow();
  WaitWindow(const WaitWindow&) = delete;
  WaitWindow& operator=(const WaitWindow&) = delete;

  // Shows the position and services pending messages once; a press of the stop button since
  // the last step raises the stop request here.
  void Step(int position, int total, std::string_view code);
  // Ends the progress display; the destructor does it too.
  void End();

  bool StopRequested() const { return stop_.load(); }
  platform::StopToken StopToken() const { return platform::StopToken(stop_); }

 private:
  // The stop button: raises the request and ends the display.
  static void OnStopPressed(void* window);

  std::atomic<bool> stop_{false};
};

}  // namespace tarvo
