// The progress line's tally: counts always, and a time left only once a code has set the pace.
#include <gtest/gtest.h>

#include "plugin/wait.h"

namespace tarvo {
namespace {

TEST(ProgressTally, CountsAndTheTimeLeftFromThePaceSoFar) {
  constexpr std::int64_t kSecond = 1000000;
  struct Case {
    std::size_t found, failed, done, total;
    std::int64_t elapsed;
    const char* want;
  } const cases[] = {
      {0, 0, 0, 500, 0, "found 0, failed 0"},                                 // no pace yet
      {3, 1, 4, 500, 2 * kSecond, "found 3, failed 1, about 4 min left"},     // 0.5 s a code, 496 left
      {1, 0, 1, 3, kSecond / 10, "found 1, failed 0, about 1 s left"},        // under a second: 1 s
      {10, 0, 10, 20, 30 * kSecond, "found 10, failed 0, about 30 s left"},
      {100, 0, 100, 4000, 100 * 2 * kSecond, "found 100, failed 0, about 2 h left"},  // 7800 s
      {5, 0, 5, 5, 10 * kSecond, "found 5, failed 0"},                        // nothing left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(ProgressTally(c.found, c.failed, c.done, c.total, c.elapsed), c.want);
  }
}

}  // namespace
}  // namespace tarvo
