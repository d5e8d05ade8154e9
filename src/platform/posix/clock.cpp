// The monotonic clock and sleeping.
#include <time.h>

#include <cerrno>

#include "platform/platform.h"

namespace tarvo::platform {

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(::time(nullptr)); }

std::int64_t MonotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void SleepMicroseconds(std::int64_t microseconds) {
  if (microseconds <= 0) return;
  // An absolute deadline: a signal that interrupts the sleep does not shorten it.
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  const std::int64_t nanoseconds = deadline.tv_nsec + (microseconds % 1000000) * 1000;
  deadline.tv_sec += static_cast<time_t>(microseconds / 1000000 + nanoseconds / 1000000000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace tarvo::platform
