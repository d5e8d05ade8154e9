// Polite batches: the least time between the starts of two requests to the store.
//
// The driver calls BeforeRequest right before each request it starts or has the host start
// (the search page it downloads itself, the product page the host downloads for it); mardel
// doctor does the same for its own. The first request of a batch goes at once; each later one waits until `interval` has passed since
// the start of the one before. Retries inside one download keep their own pauses.
//
// The wait may be long (up to kMaxMinIntervalMs): it asks the batch's stop request at least every
// kPaceStopSliceMicroseconds, so that the stop button and Ctrl-C end it as promptly as they end a
// download.
#pragma once

#include <cstdint>

#include "platform/stop_token.h"

namespace tarvo {

// The longest the wait sleeps between two looks at the stop request.
inline constexpr std::int64_t kPaceStopSliceMicroseconds = 100000;

class Pacer {
 public:
  explicit Pacer(std::int64_t intervalMilliseconds = 0) : interval_(intervalMilliseconds * 1000) {}

  // Sleeps as long as the interval requires, then counts now as the start of a request. False
  // when `stop` asked to stop during the wait: then no request is counted and none should start.
  bool BeforeRequest(const platform::StopToken& stop = {});

 private:
  std::int64_t interval_;   // microseconds
  std::int64_t last_ = 0;   // start of the last request on the platform clock
  bool started_ = false;    // whether `last_` holds one
};

}  // namespace tarvo
