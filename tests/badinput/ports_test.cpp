// `mardel serve` on a port that is taken.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// A second store on a port that one already listens on fails at once, instead of listening
// beside it.
TEST_F(BadInput, ServeOnAPortInUseFails) {
  const std::string port = store_.BaseUrl().substr(store_.BaseUrl().rfind(':') + 1);
  const RunResult r = RunProgram("timeout", "10 " + Quote((InstallDir() / "mardel").string()) + " serve --port " + port);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("mardel: cannot listen on 127.0.0.1:" + port + " (the port is in use"), std::string::npos)
      << r.err;
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
