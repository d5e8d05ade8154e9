// The data folder's lock, whoever held it and however that batch ended.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// The folder's lock goes with the process that held it, however it ended: a batch killed in the
// middle of a download does not keep the next one out.
TEST_F(BadInput, KilledBatchLetsGoOfTheDataFolder) {
  const fs::path pidFile = work_.path() / "pid";
  serve_ = [pidFile](const std::string& path, int count, host::SampleStore::Reply&) {
    if (path == kSearchPath && count == 1) ::kill(std::atoi(ReadFile(pidFile).c_str()), SIGKILL);
    return false;
  };
  const fs::path outFile = OutFile();
  // The killed program's own temporary folder stays behind: in a folder of this test's.
  const fs::path programTemp = work_.path() / "tmp";
  fs::create_directory(programTemp);
  const std::string script = "echo $$ >" + Quote(pidFile.string()) + "; exec \"$0\" \"$@\"";
  const RunResult killed = RunProgram("sh",
                                      "-c " + Quote(script) + " " + Quote((InstallDir() / "mardel").string()) + " " +
                                          TwoBatchesArgs(outFile.string(), store_.BaseUrl()),
                                      "TMPDIR=" + Quote(programTemp.string()));
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
  EXPECT_FALSE(fs::exists(outFile));

  const RunResult next = RunTwoBatches(outFile.string(), store_.BaseUrl());
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(ReadOutput(outFile).Isbns(), kAll);
  EXPECT_TRUE(MessagesOfBatches(next.err)[0].empty()) << next.err;
  EXPECT_FALSE(fs::exists(data_.path() / "tarvo.lock"));  // the dead batch's file, gone with the next
  std::error_code error;
  for (const fs::path& p : {pidFile, outFile, fs::path(outFile.string() + ".2"), data_.path() / "Temp.html",
                            data_.path() / "Temp.html.part", programTemp}) {
    fs::remove_all(p, error);
  }
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
