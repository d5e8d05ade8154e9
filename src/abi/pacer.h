// Polite batches: the least time between the starts of two requests to the store.
//
// The driver calls BeforeRequest right before each request it starts or has the host start
// (the search page it downloads itself, the product page the host downloads for it); mardel
// doctor does the same for its own. The first request of a batch goes at once; each later one waits until `interval` has passed since
// the start of the one before. Retries inside one download keep their own pauses.
#pragma once

#include <cstdint>

namespace tarvo {

class Pacer {
 public:
  explicit Pacer(std::int64_t intervalMilliseconds = 0) : interval_(intervalMilliseconds * 1000) {}

  // Sleeps as long as the interval requires, then counts now as the start of a request.
  void BeforeRequest();

 private:
  std::int64_t interval_;   // microseconds
  std::int64_t last_ = 0;   // start of the last request on the platform clock
  bool started_ = false;    // whether `last_` holds one
};

}  // namespace tarvo
