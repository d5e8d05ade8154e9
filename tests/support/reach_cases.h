// Why an address cannot be reached, in a few words: mardel names the cause of an unreachable store.
// One table for the platform tests of both builds, run against the platform layer the test program
// is linked with (POSIX or Windows): both must give each cause in the same words.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace tarvo::test_support {

// `closedPort`: a port on 127.0.0.1 that refuses connections.
inline void ExpectReachSaysWhyNot(int closedPort) {
  struct Case {
    std::string url;
    const char* cause;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/page", "connection refused"},
      {"not a url", "not a valid address"},
      {"http://no-such-host.invalid/", "host not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const platform::Status reached = platform::Reach(c.url);
    EXPECT_EQ(reached.kind(), platform::StatusKind::kUnreachable);
    EXPECT_EQ(reached.subject(), c.url);
    EXPECT_EQ(reached.detail(), c.cause);
  }
}

}  // namespace tarvo::test_support
