// The pace between two requests to the store, and the stop request during its wait.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "store/pacer.h"
#include "platform/platform.h"
#include "platform/stop_token.h"

namespace tarvo {
namespace {

// A stop button that only the servicing of its window passes on (the token's poll, as the wait
// window's): pressed at `pressAt` on the platform clock, seen at the first poll after it.
struct Button {
  std::atomic<bool> flag{false};
  std::int64_t pressAt = -1;  // -1: never pressed
  int polls = 0;
  static void Poll(void* context) {
    auto* self = static_cast<Button*>(context);
    ++self->polls;
    if (self->pressAt >= 0 && platform::MonotonicMicroseconds() >= self->pressAt) self->flag.store(true);
  }
};

// The second request waits out the interval from the start of the first, unless a stop comes:
// then the wait ends within a slice of it, says so, and counts no request. The bounds on time
// are generous; what they tell apart is "a tenth of a second" from "ten minutes".
TEST(Pacer, WaitsOutTheIntervalUnlessStopped) {
  struct Case {
    const char* situation;
    std::int64_t intervalMs;
    std::int64_t pressAfterMs;  // after the first request; -1 never
    bool goes;                  // what the second BeforeRequest returns
    std::int64_t leastMs;       // it returns no sooner than this after the first
    std::int64_t mostMs;        // and no later
  };
  constexpr std::int64_t kTenMinutes = 600000;
  const Case cases[] = {
      {"no interval", 0, -1, true, 0, 1000},
      {"no interval, stop pressed: the download sees it", 0, 0, true, 0, 1000},
      {"an interval of 300 ms", 300, -1, true, 290, 5000},
      {"stop pressed before the wait", kTenMinutes, 0, false, 0, 1000},
      {"stop pressed 300 ms into the wait", kTenMinutes, 300, false, 290, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    Pacer pacer(c.intervalMs);
    Button button;
    const platform::StopToken token(button.flag, &Button::Poll, &button);
    const std::int64_t start = platform::MonotonicMicroseconds();
    if (c.pressAfterMs >= 0) button.pressAt = start + c.pressAfterMs * 1000;
    ASSERT_TRUE(pacer.BeforeRequest(token));  // the first request goes at once
    const bool goes = pacer.BeforeRequest(token);
    const std::int64_t elapsedMs = (platform::MonotonicMicroseconds() - start) / 1000;
    EXPECT_EQ(goes, c.goes);
    EXPECT_GE(elapsedMs, c.leastMs);
    EXPECT_LE(elapsedMs, c.mostMs);
    if (!c.goes) {
      EXPECT_GE(button.polls, 1);  // the wait asked the window
    }
  }
}

}  // namespace
}  // namespace tarvo
