/*
 * Waits out the rest of the interval since the last counted start in slices of at most
 * kPaceStopSliceMicroseconds, checking `stop` between them.
 */
#include "store/pacer.h"

#include <algorithm>

#include "platform/platform.h"

namespace tarvo {

bool Pacer::BeforeRequest(const platform::StopToken& stop) {
  if (interval_ <= 0) return true;
  if (started_) {
    const std::int64_t until = last_ + interval_;
    for (std::int64_t now = platform::MonotonicMicroseconds(); now < until; now = platform::MonotonicMicroseconds()) {
      if (stop.StopRequested()) return false;
      platform::SleepMicroseconds(std::min(until - now, kPaceStopSliceMicroseconds));
    }
  }
  // Read after the wait, so the next interval counts from when this request actually starts.
  last_ = platform::MonotonicMicroseconds();
  started_ = true;
  return true;
}

}  // namespace tarvo
