/*
 * Spaces the starts of requests by the interval; only a request after the first sleeps.
 */
#include "abi/pacer.h"

#include "platform/platform.h"

namespace tarvo {

void Pacer::BeforeRequest() {
  if (interval_ <= 0) return;
  if (started_) platform::SleepMicroseconds(last_ + interval_ - platform::MonotonicMicroseconds());
  last_ = platform::MonotonicMicroseconds();
  started_ = true;
}

}  // namespace tarvo
