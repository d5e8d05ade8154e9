// The output file: checked before the batch, never one of the plug-in's inputs.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// The plug-in's own files are never the output file: refused before anything is touched. An
// existing output file is replaced only by a batch that ran, never by one that could not.
TEST_F(BadInput, OutputNeverDestroysAnInput) {
  const std::string mardel = (InstallDir() / "mardel").string();
  const std::string dictionary = ReadFile(data_.path() / "AuthDB.dat");
  fs::create_symlink(data_.path() / "AuthDB.dat", work_.path() / "looks-harmless.txt");
  WriteFile(InstallDir() / "Setting.ini", "[Entry]\r\nReadSet=x\r\n");
  const fs::path refused[] = {
      data_.path() / "AuthDB.dat",    data_.path() / "PubDB.dat",   data_.path() / "LabelsDB.dat",
      data_.path() / "Temp.html",     data_.path() / "tarvo.lock",  data_.path() / ".." / data_.path().filename() / "AuthDB.dat",
      work_.path() / "looks-harmless.txt", InstallDir() / "Setting.ini", InstallDir() / "tarvo.ini",
  };
  for (const fs::path& out : refused) {
    SCOPED_TRACE(out.string());
    const RunResult r = RunProgram(mardel, "lookup --data-dir " + Quote(data_.path().string()) + " --out " +
                                               Quote(out.string()) + " --store " + Quote(store_.BaseUrl()) + " " + kCode);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("a file the plug-in reads or writes"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(data_.path() / "AuthDB.dat"), dictionary);
    EXPECT_EQ(ReadFile(InstallDir() / "Setting.ini"), "[Entry]\r\nReadSet=x\r\n");
    EXPECT_FALSE(fs::exists(data_.path() / "Temp.html"));  // no batch ran
  }
  std::error_code error;
  fs::remove(InstallDir() / "Setting.ini", error);

  // A batch that could not run leaves an existing output file as it was.
  struct Row {
    const char* situation;
    std::string store;
    std::string environment;
    std::function<void()> arrange;
    bool replaced;
  };
  const Row rows[] = {
      {"store unreachable", "http://127.0.0.1:1", "", [] {}, false},
      {"malformed store address", "", "TARVO_STORE_URL='http://127.0.0.1 x'", [] {}, false},
      {"data folder refused: a folder in place of its lock file",  store_.BaseUrl(), "",
       [this] { fs::create_directory(data_.path() / "tarvo.lock"); }, false},
      {"a batch that ran", store_.BaseUrl(), "", [] {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    WriteFile(OutFile(), "keep me\r\n");
    WriteFile(OutFile().string() + ".2", "keep me too\r\n");
    row.arrange();
    const RunResult r = RunTwoBatches(OutFile().string(), row.store, row.environment);
    fs::remove_all(data_.path() / "tarvo.lock", error);
    EXPECT_EQ(r.exitCode, row.replaced ? 0 : 1) << r.err;
    if (row.replaced) {
      EXPECT_EQ(ReadOutput(OutFile()).Isbns(), kAll) << r.err;
      EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), kAll) << r.err;
    } else {
      EXPECT_EQ(ReadFile(OutFile()), "keep me\r\n") << r.err;
      EXPECT_EQ(ReadFile(OutFile().string() + ".2"), "keep me too\r\n") << r.err;
      EXPECT_NE(r.err.find("mardel: " + OutFile().string() + " kept as it was: the batch could not run"),
                std::string::npos)
          << r.err;
    }
  }
}

// An --out that the batch could not write, or whose loss would lose an earlier run, is refused
// before anything is asked of the store; a result the plug-in could not write is never reported
// as found, even when the check before the batch passed (the folder changed meanwhile).
TEST_F(BadInput, OutFileIsCheckedBeforeAnythingIsLookedUp) {
  const std::string mardel = Quote((InstallDir() / "mardel").string());
  const fs::path resume = work_.path() / "run1.json";
  const fs::path folder = work_.path() / "a-folder";
  const fs::path readOnly = work_.path() / "ro";
  const std::string earlier =
      "[{\"position\": 1, \"code\": \"" + std::string(kCode) + "\", \"status\": \"failed\", \"reason\": \"\"}]\n";
  const bool canMount = CanMountPrivately(work_.path());
  struct Row {
    const char* situation;
    std::string args;                        // after "lookup --data-dir … --store …"
    std::function<void()> arrange{};
    std::string script{};                    // a shell script run before mardel ("$@"), in a mount namespace
    std::string says;                        // the start of mardel's message
    std::function<void()> unchanged{};       // what must still be as it was
  };
  const Row rows[] = {
      {"--resume run1.json --out run1.json", "--format json --resume " + Quote(resume.string()) + " --out " +
           Quote(resume.string()),
       [&] { WriteFile(resume, earlier); }, "",
       "mardel: --out " + resume.string() + " is the --resume file " + resume.string() + ": the batch would delete it",
       [&] { EXPECT_EQ(ReadFile(resume), earlier); }},
      {"--out a folder", "--out " + Quote(folder.string()) + " " + kCode, [&] { fs::create_directories(folder); }, "",
       "mardel: --out " + folder.string() + " is a folder", [&] { EXPECT_TRUE(fs::is_empty(folder)); }},
      {"--out in a folder that does not exist", "--out " + Quote((work_.path() / "none" / "r.txt").string()) + " " + kCode,
       {}, "", "mardel: --out " + (work_.path() / "none" / "r.txt").string() + " cannot be written: No such file",
       [&] { EXPECT_FALSE(fs::exists(work_.path() / "none")); }},
      // Once: both books looked up, the plug-in saying the file could not be written, and mardel
      // "found 1 of 1", exit 0, from the earlier file it read back.
      {"--out an existing file in a read-only folder", "--out " + Quote((readOnly / "result.txt").string()) + " " + kCode,
       [&] { fs::create_directories(readOnly); },
       "mount -t tmpfs tmpfs " + Quote(readOnly.string()) + " && echo old >" + Quote((readOnly / "result.txt").string()) +
           " && mount -o remount,ro " + Quote(readOnly.string()) + " || exit 99\n",
       "mardel: --out " + (readOnly / "result.txt").string() + " cannot be written: Read-only file system", {}},
      // Once: replaced by a regular file of the books (as root, /dev/null itself).
      {"--out a FIFO", "--out " + Quote((work_.path() / "fifo").string()) + " " + kCode,
       [&] { ASSERT_EQ(::mkfifo((work_.path() / "fifo").c_str(), 0600), 0); }, "",
       "mardel: --out " + (work_.path() / "fifo").string() + " is not a regular file (a device, a FIFO or a socket)",
       [&] { EXPECT_TRUE(fs::is_fifo(work_.path() / "fifo")); fs::remove(work_.path() / "fifo"); }},
      {"--out a link to standard output", "--out " + Quote((work_.path() / "out-link").string()) + " " + kCode,
       [&] { fs::create_symlink("/proc/self/fd/1", work_.path() / "out-link"); }, "",
       "mardel: --out " + (work_.path() / "out-link").string() + " is not a regular file (a link)",
       [&] { EXPECT_TRUE(fs::is_symlink(work_.path() / "out-link")); fs::remove(work_.path() / "out-link"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    if (!row.script.empty() && !canMount) {
      std::cout << "skipped (no private mounts here): " << row.situation << "\n";
      continue;
    }
    if (row.arrange) row.arrange();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    const std::string args = "lookup --data-dir " + Quote(data_.path().string()) + " --store " +
                             Quote(store_.BaseUrl()) + " " + row.args;
    const RunResult r = row.script.empty()
                            ? RunProgram((InstallDir() / "mardel").string(), args)
                            : RunProgram("unshare", "-m sh -c " + Quote(row.script + "\"$0\" \"$@\"") + " " + mardel + " " + args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(StartsWith(r.err, row.says)) << r.err;
    EXPECT_TRUE(requests_.empty()) << r.err;  // nothing was asked of the store
    if (row.unchanged) row.unchanged();
    std::error_code error;
    for (const fs::path& p : {resume, folder, readOnly}) fs::remove_all(p, error);
  }

  // The check passed, then a folder took the place of the plug-in's fresh file beside the output
  // (its first request came after the check): the earlier file is still there, and it is not read
  // as this batch's books.
  // The plug-in removes the output file as the batch starts; the earlier file comes back after,
  // as it stays in a folder that turned read-only.
  const fs::path scratch = OutFile().string() + std::string(platform::kResultScratchSuffix);
  const fs::path out = OutFile();
  WriteFile(out, std::string(kBefore) + ",earlier\r\n");
  serve_ = [scratch, out](const std::string&, int count, host::SampleStore::Reply&) {
    if (count == 1) {
      WriteFile(out, std::string(kBefore) + ",earlier\r\n");
      fs::create_directories(scratch);
    }
    return false;
  };
  const RunResult r = RunProgram((InstallDir() / "mardel").string(),
                                 "lookup --data-dir " + Quote(data_.path().string()) + " --out " +
                                     Quote(OutFile().string()) + " --store " + Quote(store_.BaseUrl()) + " " + kBefore);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("検索結果を書き込めませんでした: " + OutFile().string()), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("found 0 of 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("not found: " + std::string(kBefore) + ": no output file to read it from"), std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(OutFile()), std::string(kBefore) + ",earlier\r\n");
  std::error_code error;
  fs::remove_all(scratch, error);
  fs::remove(OutFile(), error);
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
