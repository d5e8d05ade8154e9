// Ctrl-C and SIGTERM during a batch.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// Ctrl-C and SIGTERM while a page comes in slowly, from a store that would keep the batch
// waiting for days, or while the batch waits out a least interval of ten minutes between two
// requests. The bound of 10 s tells "stopped" from "kept waiting". The first Ctrl-C
// stops the batch it lands in; a second one, or SIGTERM, stops that batch too and ends mardel.
// Every stopped batch writes the books found before; nothing of the page or of mardel's
// temporary folder is left, and the exit status says not every code was looked up.
TEST_F(BadInput, SignalsEndTheBatchPromptly) {
  // The whole store on the hostile server: the three books' pages as files, kCode's search page
  // or product page trickling.
  TempDir pages;
  const char* const ids[] = {"1001", "2001", "1003"};
  for (std::size_t k = 0; k < kAll.size(); ++k) {
    WriteFile(pages.path() / ("netstore/search_10" + kAll[k] + ".html"),
              SearchPage(std::string("/product/") + ids[k] + ".html"));
  }
  WriteFile(pages.path() / "product/1001.html", ProductPage("星の庭 3 (青葉文庫)"));
  WriteFile(pages.path() / "product/1003.html", ProductPage("風の坂道 1 (白鷺文庫)"));
  WriteFile(pages.path() / "product/2001.html", ProductOfCode());
  // Two batches in one process. Signal k is sent once the awaited page has had k requests (the
  // first Ctrl-C ends batch 1 only, so the second lands in batch 2).
  const std::string beforeSearchPath = std::string("/netstore/search_10") + kBefore + ".html";
  const std::string afterSearchPath = std::string("/netstore/search_10") + kAfter + ".html";
  const std::string codeProductPath = kProductPath;
  struct Row {
    const char* situation;
    std::string trickling;        // the path that trickles
    std::vector<int> signals;
    std::string awaited = "";     // the page whose requests time the signals ("": the trickling one)
    const char* interval = "";    // --min-interval-ms
    std::vector<std::string> found = kFirstOnly;  // what each stopped batch keeps
    std::string stopped = kCode;  // the code the stop cut short; the codes after it are not looked up
  };
  const Row rows[] = {
      {"Ctrl-C while the plug-in downloads the search page, then another", kSearchPath, {SIGINT, SIGINT}},
      {"Ctrl-C while mardel downloads the product page, then another", kProductPath, {SIGINT, SIGINT}},
      {"SIGTERM while the plug-in downloads the search page", kSearchPath, {SIGTERM}},
      {"SIGTERM while mardel downloads the product page", kProductPath, {SIGTERM}},
      // The first book's product page would wait ten minutes after its search page.
      {"Ctrl-C while the batch waits out the least interval, then another", kSearchPath, {SIGINT, SIGINT},
       beforeSearchPath, "600000", none(), kBefore},
      // Nothing comes after the last code to show that the batch ended early: it alone says so.
      // One Ctrl-C: the exit status alone says that the first batch was cut short; the page
      // trickles for that batch only.
      {"Ctrl-C while the plug-in downloads the last code's search page", afterSearchPath, {SIGINT}, "", "",
       {kBefore, kCode}, kAfter},
      // Two seconds between requests: the signal lands 0.7 s after kCode's product page was asked
      // for, well inside the wait before the last code's search page.
      {"Ctrl-C while the batch waits before the last code's search page, then another", "/nothing",
       {SIGINT, SIGINT}, codeProductPath, "2000", {kBefore, kCode}, kAfter},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    HostileStore store({row.trickling + (row.signals.size() == 1 && row.signals[0] == SIGINT ? "=trickle-once" : "=trickle")},
                       pages.path().string());
    ASSERT_TRUE(store.Running());
    TempDir tmp;  // mardel's TMPDIR: its temporary folder goes here
    const fs::path out = work_.path() / "out.txt", err = work_.path() / "err.txt";
    std::vector<std::string> args = {(InstallDir() / "mardel").string(), "lookup", "--format", "json", "--batches", "2",
                                     "--data-dir", data_.path().string(), "--out", OutFile().string(),
                                     "--store", store.Url("")};
    if (*row.interval != '\0') args.insert(args.end(), {"--min-interval-ms", row.interval});
    args.insert(args.end(), {kBefore, kCode, kAfter});
    const std::string tmpdir = "TMPDIR=" + tmp.path().string();
    pid_t pid = -1;
    {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::vector<char*> env;
      for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "TARVO_STORE_URL=", 16) != 0) env.push_back(*e);
      }
      env.push_back(const_cast<char*>(tmpdir.c_str()));
      env.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()), 0);
      posix_spawn_file_actions_destroy(&actions);
    }
    auto signalled = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < row.signals.size(); ++k) {
      // The awaited page has been asked for, and a little of it has come.
      const std::string& awaited = row.awaited.empty() ? row.trickling : row.awaited;
      const auto asked = std::chrono::steady_clock::now();
      while (store.Requests(awaited) < static_cast<int>(k + 1) &&
             std::chrono::steady_clock::now() - asked < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      signalled = std::chrono::steady_clock::now();
      ::kill(pid, row.signals[k]);
    }
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - signalled < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "still running 10 s after the signal";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << ReadFile(err);
    const std::string second = OutFile().string() + ".2";
    EXPECT_EQ(ReadOutput(OutFile()).Isbns(), row.found) << ReadFile(err);
    // A batch 2 that ran was ended the same way by the second Ctrl-C, or ran in full after a
    // single one; after SIGTERM there is none.
    const bool ended = row.signals.size() == 2 || row.signals[0] == SIGTERM;
    EXPECT_EQ(fs::exists(second), row.signals.size() == 2 || !ended);
    if (fs::exists(second)) {
      EXPECT_EQ(ReadOutput(second).Isbns(), ended ? row.found : kAll);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_.path() / "Temp.html.part")));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    EXPECT_EQ(ReadFile(err).find("mardel: stopped") != std::string::npos, ended) << ReadFile(err);  // and ended
    // mardel's report of the batch: its books on stdout, its summary on stderr.
    EXPECT_EQ(ReadFile(out).find("\"ISBN\"") != std::string::npos, !row.found.empty()) << ReadFile(out);
    EXPECT_NE(ReadFile(err).find("found " + std::to_string(row.found.size()) + " of 3\n"), std::string::npos)
        << ReadFile(err);
    // The code the stop cut short says so, never "no hit" or "unreachable"; those after it were
    // not looked up.
    std::string summary;
    bool after = false;
    for (const std::string& code : kAll) {
      if (code == row.stopped) {
        summary += "  not found: " + code + ": stopped\n";
        after = true;
      } else if (after) {
        summary += "  not found: " + code + ": not looked up (the batch ended before it)\n";
      }
    }
    EXPECT_NE(ReadFile(err).find(summary), std::string::npos) << ReadFile(err);
    std::error_code error;
    fs::remove(OutFile(), error);
    fs::remove(second, error);
  }
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
