// What stands at the names of the scratch page and of the folder's lock.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// What stands where the scratch file's partial file goes is replaced, never followed (a link
// would make the page overwrite its target) nor opened (a FIFO would block the batch for ever).
// A link at the folder's lock file goes the same way.
TEST_F(BadInput, ScratchFileIsNeverFollowed) {
  const fs::path target = work_.path() / "precious.txt";
  const fs::path part = data_.path() / "Temp.html.part";
  struct Row {
    const char* situation;
    std::function<void()> arrange;
  };
  const Row rows[] = {
      {"link at Temp.html.part", [&] { fs::create_symlink(target, part); }},
      {"link at Temp.html", [&] { fs::create_symlink(target, data_.path() / "Temp.html"); }},
      {"FIFO at Temp.html.part", [&] { ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); }},
      {"link at tarvo.lock", [&] { fs::create_symlink(target, data_.path() / "tarvo.lock"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    WriteFile(target, "keep me");
    std::error_code error;
    fs::remove(data_.path() / "Temp.html", error);
    row.arrange();
    const RunResult r = RunTwoBatches(OutFile().string(), store_.BaseUrl());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadOutput(OutFile()).Isbns(), kAll) << r.err;
    EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), kAll) << r.err;
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_.path() / "tarvo.lock")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data_.path() / "Temp.html")));
  }
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
