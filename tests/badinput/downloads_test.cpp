// Failed downloads, the data folder and the result file.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {
namespace {

// A tmpfs over a folder, seen only by the program run after it: read-only, or small enough to
// fill up.
struct PrivateMount {
  enum Kind { kNone, kReadOnly, kFull } kind = kNone;
  int sizeKiB = 16;
  bool fill = false;  // filled up before the program runs
};

// Who holds the data folder while the batches run, and until when.
enum class Holder {
  kNone,
  kForAMoment,
  kUntilTheFirstBatchEnds,
  kUntilCtrlCEndsTheFirstBatch,  // Ctrl-C half a second into the first batch's wait
};

}  // namespace

// Codes whose pages cannot be downloaded are named and counted, and the batch goes on; a data
// folder that cannot be written, a result file that cannot be written whole and a data folder
// held by another batch are each said in one message. Every case runs two batches of the three
// codes in one mardel process, then looks for anything left behind.
TEST_F(BadInput, FailedDownloadsAndBrokenFoldersAreSaid) {
  const std::string dataDir = data_.path().string() + "/";
  const fs::path temp = data_.path() / "Temp.html";
  const std::string failedOne = "1件のコードはページをダウンロードできず、検索できませんでした（最初: 9784833100496 ";
  const std::string dataFolder = "データフォルダに書き込めません: " + dataDir + " (";
  std::string bigSearch = SearchPage(kProductPath);
  bigSearch.insert(bigSearch.find("</body>"), std::string(256 * 1024, ' '));
  const std::string afterSearchPath = std::string("/netstore/search_10") + kAfter + ".html";
  const std::vector<std::string> none;

  struct FolderCase {
    const char* situation;
    std::function<void(const fs::path& data)> arrange{};
    Serve serve{};
    PrivateMount dataMount{};     // over the data folder
    PrivateMount outMount{};      // over the output file's folder
    Holder holder = Holder::kNone;
    std::string message{};        // the start of the line the user sees ("" none)
    std::string secondMessage{};  // and in the next batch
    std::vector<std::string> first = kAll;
    std::vector<std::string> second = kAll;
    int exitCode = 0;
    const char* reason = "";  // mardel's reason for kCode in the first batch
  };
  const FolderCase cases[] = {
      {.situation = "search page answered 503 three times",
       .serve =
           [](const std::string& path, int count, host::SampleStore::Reply& reply) {
             if (path != kSearchPath || count > 1 + kRetries) return false;
             reply.status = 503;
             return true;
           },
       .message = failedOne + "検索ページ: HTTP 503）",
       .first = kWithoutCode,
       .exitCode = 1,
       .reason = "search page could not be downloaded: HTTP 503"},
      {.situation = "product page 404, then the next code's search page 500",
       .serve =
           [afterSearchPath](const std::string& path, int count, host::SampleStore::Reply& reply) {
             if (!(path == kProductPath && count == 1) && !(path == afterSearchPath && count <= 1 + kRetries)) {
               return false;
             }
             reply.status = path == kProductPath ? 404 : 500;
             return true;
           },
       .message = "2件のコードはページをダウンロードできず、検索できませんでした（最初: 9784833100496 商品ページ）",
       .first = kFirstOnly,
       .exitCode = 1,
       .reason = "product page could not be downloaded: HTTP 404"},
      {.situation = "product link to an address that refuses connections",
       .serve = FirstTime(kSearchPath, SearchPage("http://127.0.0.1:1/product/2001.html")),
       .message = failedOne + "商品ページ: address not reachable）",
       .first = kWithoutCode,
       .exitCode = 1,
       .reason = "product page could not be downloaded: address not reachable"},
      {.situation = "folder in place of Temp.html after a found book",
       .serve =
           [temp](const std::string& path, int count, host::SampleStore::Reply&) {
             if (path == kSearchPath && count == 1) fs::create_directory(temp);
             return false;
           },
       .message = dataFolder + "Temp.html",
       .secondMessage = dataFolder + "Temp.html",
       .first = kFirstOnly,
       .second = none,
       .exitCode = 1,
       .reason = "search page could not be downloaded: "},
      {.situation = "folder in place of Temp.html.part",
       .arrange = [](const fs::path& data) { fs::create_directory(data / "Temp.html.part"); },
       .message = dataFolder + "Temp.html",
       .secondMessage = dataFolder + "Temp.html",
       .first = none,
       .second = none,
       .exitCode = 1},
      {.situation = "read-only data folder",
       .dataMount = {PrivateMount::kReadOnly},
       .message = dataFolder + "tarvo.lock: Read-only file system)",
       .secondMessage = dataFolder + "tarvo.lock: Read-only file system)",
       .first = none,
       .second = none,
       .exitCode = 1},
      // The search page of kCode does not fit; the pages of the others do.
      {.situation = "data folder full",
       .serve = [bigSearch](const std::string& path, int, host::SampleStore::Reply& reply) {
         if (path != kSearchPath) return false;
         reply.body = bigSearch;
         return true;
       },
       .dataMount = {PrivateMount::kFull, 64},
       .message = dataFolder + "Temp.html",
       .secondMessage = dataFolder + "Temp.html",
       .first = kFirstOnly,
       .second = kFirstOnly,
       .exitCode = 1},
      {.situation = "output folder full",
       .outMount = {PrivateMount::kFull, 16, true},
       .message = "検索結果を書き込めませんでした: " + (work_.path() / "out" / "result.txt").string(),
       .secondMessage = "検索結果を書き込めませんでした: " + (work_.path() / "out" / "result.txt.2").string(),
       .first = none,
       .second = none,
       .exitCode = 1},
      {.situation = "another batch holds the data folder for a moment", .holder = Holder::kForAMoment},
      {.situation = "another batch holds the data folder for longer than the wait",
       .holder = Holder::kUntilTheFirstBatchEnds,
       .message = "データフォルダは別の検索が使用中です: " + dataDir,
       .first = none,
       .exitCode = 1},
      {.situation = "Ctrl-C while waiting for the data folder",
       .holder = Holder::kUntilCtrlCEndsTheFirstBatch,
       .first = none,
       .exitCode = 1},
  };
  const bool canMount = CanMountPrivately(work_.path());
  const fs::path outDir = work_.path() / "out";
  const fs::path outFile = outDir / "result.txt";
  const fs::path listing = work_.path() / "listing.txt";
  const fs::path dataListing = work_.path() / "data-listing.txt";
  const fs::path pidFile = work_.path() / "pid";
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.situation);
    const bool mounted = c.dataMount.kind != PrivateMount::kNone || c.outMount.kind != PrivateMount::kNone;
    if (mounted && !canMount) {
      std::cout << "skipped (no private mounts here): " << c.situation << "\n";
      continue;
    }
    for (const char* name : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat", "Temp.html", "Temp.html.part"}) {
      fs::remove_all(data_.path() / name);
    }
    WriteFile(data_.path() / "AuthDB.dat", AuthorDictionary());
    fs::remove_all(outDir);
    fs::create_directories(outDir);
    fs::remove(pidFile);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    serve_ = c.serve;
    if (c.arrange) c.arrange(data_.path());

    // The other batch: this test holding the folder's lock.
    platform::FileLock held;
    std::thread releaser;
    if (c.holder != Holder::kNone) {
      platform::StatusOr<platform::FileLock> lock = platform::TryLockFile(dataDir + "tarvo.lock");
      ASSERT_TRUE(lock.ok() && lock.value().Held());
      held = std::move(lock).value();
      releaser = std::thread([&held, &c, outFile, pidFile] {
        const auto start = std::chrono::steady_clock::now();
        const auto since = [start] { return std::chrono::steady_clock::now() - start; };
        if (c.holder == Holder::kUntilCtrlCEndsTheFirstBatch) {
          while (!fs::exists(pidFile) || since() < std::chrono::milliseconds(500)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          ::kill(std::atoi(ReadFile(pidFile).c_str()), SIGINT);
        }
        while (c.holder == Holder::kForAMoment ? since() < std::chrono::seconds(1) : !fs::exists(outFile)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        held.Release();
      });
    }

    RunResult r;
    const std::string args = TwoBatchesArgs(outFile.string(), store_.BaseUrl());
    const auto started = std::chrono::steady_clock::now();
    if (mounted) {
      std::string script;
      for (const auto& [mount, folder] : {std::pair{c.dataMount, data_.path()}, std::pair{c.outMount, outDir}}) {
        if (mount.kind == PrivateMount::kNone) continue;
        script += "mount -t tmpfs -o " + std::string(mount.kind == PrivateMount::kReadOnly ? "ro," : "") +
                  "size=" + std::to_string(mount.sizeKiB) + "k tmpfs " + Quote(folder.string()) + " || exit 99\n";
        if (mount.fill) script += "dd if=/dev/zero of=" + Quote((folder / "fill").string()) + " bs=1k 2>/dev/null\n";
      }
      // What the program leaves in the output and data folders, seen before the mounts go.
      script += "\"$0\" \"$@\"; status=$?; ls -A " + Quote(outDir.string()) + " >" + Quote(listing.string()) +
                "; ls -A " + Quote(data_.path().string()) + " >" + Quote(dataListing.string()) + "; exit $status";
      const std::string mardel = Quote((InstallDir() / "mardel").string());
      r = RunProgram("unshare", "-m sh -c " + Quote(script) + " " + mardel + " " + args);
    } else {
      // Run by its process id, for Ctrl-C.
      r = RunProgram("sh", "-c " + Quote("echo $$ >" + Quote(pidFile.string()) + "; exec \"$0\" \"$@\"") + " " +
                               Quote((InstallDir() / "mardel").string()) + " " + args);
    }
    if (releaser.joinable()) releaser.join();
    if (c.holder == Holder::kUntilCtrlCEndsTheFirstBatch) {
      // The stop is the point: a generous bound, far below the 30 s the batch would wait.
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }

    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const Output first = ReadOutput(outFile);
    const Output second = ReadOutput(outFile.string() + ".2");
    if (c.outMount.kind == PrivateMount::kNone) {
      EXPECT_TRUE(first.exists);  // an empty file when nothing was found
      EXPECT_TRUE(second.exists);
    }
    EXPECT_EQ(first.Isbns(), c.first) << r.err;
    EXPECT_EQ(second.Isbns(), c.second) << r.err;
    if (*c.reason != '\0') {
      EXPECT_NE(r.err.find(std::string("  not found: ") + kCode + ": " + c.reason), std::string::npos) << r.err;
    }
    const auto messages = MessagesOfBatches(r.err);
    for (std::size_t batch = 0; batch < 2; ++batch) {
      const std::string& expected = batch == 0 ? c.message : c.secondMessage;
      if (expected.empty()) {
        EXPECT_TRUE(messages[batch].empty()) << r.err;
      } else {
        ASSERT_EQ(messages[batch].size(), 1u) << r.err;
        EXPECT_TRUE(StartsWith(messages[batch][0], expected)) << r.err;
      }
    }
    // Nothing left behind: no lock, no partial page, no partial result.
    EXPECT_FALSE(fs::exists(data_.path() / "tarvo.lock"));
    if (mounted) {
      EXPECT_EQ(ReadFile(listing), c.outMount.fill ? "fill\n" : "result.txt\nresult.txt.2\n");
      for (const std::string& name : SplitLines(ReadFile(dataListing))) {
        EXPECT_TRUE(name == "Temp.html" || name == "AuthDB.dat") << name;
      }
    } else {
      EXPECT_FALSE(fs::exists(data_.path() / "Temp.html.part") && fs::is_regular_file(data_.path() / "Temp.html.part"));
      EXPECT_FALSE(fs::exists(outFile.string() + std::string(platform::kResultScratchSuffix)));
    }
  }
  std::error_code error;
  fs::remove(listing, error);
  fs::remove(dataListing, error);
  fs::remove(pidFile, error);
  fs::remove_all(outDir, error);
  for (const char* name : {"Temp.html", "Temp.html.part"}) fs::remove_all(data_.path() / name, error);
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
