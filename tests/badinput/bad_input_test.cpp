// Whatever a store serves and whatever a user's folders hold: whole batches through the real
// mardel program and plug-in library, two batches in one process each time, against a store
// on 127.0.0.1 that this test fills. For each situation: the message the user sees (one line on
// stderr), what the output file holds, and what the next batch in the same process does.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "support/store_fixture.h"
#include "support/hostile_store.h"
#include "host/comma_text.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "abi/abi.h"
#include "support/text_helpers.h"

namespace tarvo::test_support {
namespace {

// Each batch looks up a book the store has, the code under test, and another book.
constexpr char kBefore[] = "9784861203312";
constexpr char kCode[] = "9784833100496";
constexpr char kAfter[] = "9784792214043";
constexpr char kProductPath[] = "/product/2001.html";
const std::string kSearchPath = std::string("/netstore/search_10") + kCode + ".html";
constexpr int kRetries = 2;  // the download layer's retries of a 5xx

// The book of kCode, whose author the data directory's author dictionary spells its own way.
constexpr char kHeading[] = "迷子の地図 4 (灯台文庫)";
constexpr char kAuthorLine[] =
    "<p class=\"stAuthor\"><span><a href=\"/search/author/shiozaki/\">汐崎 ことり</a>（著）</span></p>";

std::string Lines(std::initializer_list<std::string_view> lines, std::string_view end = "\n") {
  std::string text;
  for (std::string_view line : lines) text.append(line).append(end);
  return text;
}

std::string ProductOfCode(std::string_view end = "\n") {
  return Lines({"<!DOCTYPE html>", "<html lang=\"ja\">", "<body>", "<div class=\"stOverview\">",
                std::string("<h1 class=\"stTitle\">") + kHeading + "</h1>", kAuthorLine, "<!-- .stOverview--></div>",
                "<p>発売日：2021年3月5日</p>", "</body>", "</html>"},
               end);
}

// The author dictionary: the name in key form, the collection's spelling, its reading.
std::string AuthorDictionary(std::string_view reading = "シオザキコトリ") {
  std::string text = "|";
  text.append("汐崎ことり|汐崎 琴里|"_sj);
  text.append(platform::Utf8ToCp932(reading));
  text.append("||\r\n");
  return text;
}

// The page of kCode that a request gets, decided per request: `count` is 1 for the first
// request of `path`, 2 for the second (the next batch), and so on. Return true to answer with
// `reply`, false to let the store's files answer.
using Serve = std::function<bool(const std::string& path, int count, host::SampleStore::Reply& reply)>;

// Answers the first request of `path` (the first batch) with `body`; later ones from the files.
Serve FirstTime(std::string path, std::string body, int status = 200) {
  return [path, body, status](const std::string& p, int count, host::SampleStore::Reply& reply) {
    if (p != path || count != 1) return false;
    reply.status = status;
    reply.body = body;
    return true;
  };
}

// What a batch leaves: whether there is an output file, and its lines split into columns.
struct Output {
  bool exists = false;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> Isbns() const {
    std::vector<std::string> isbns;
    for (const auto& row : rows) isbns.push_back(row.empty() ? "" : row[0]);
    return isbns;
  }
};

class BadInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    install_ = std::make_unique<TempDir>();
    fs::copy_file(TARVO_MARDEL_PATH, install_->path() / "mardel");
    fs::copy_file(TARVO_PLUGIN_PATH, install_->path() / fs::path(TARVO_PLUGIN_PATH).filename());
  }
  static void TearDownTestSuite() { install_.reset(); }

  BadInput() {
    store_.AddBook(kBefore, "1001", "星の庭 3 (青葉文庫)");
    store_.AddBook(kAfter, "1003", "風の坂道 1 (白鷺文庫)");
    store_.AddSearch(kCode, SearchPage(kProductPath));
    store_.AddProduct("2001", ProductOfCode());
    WriteFile(data_.path() / "AuthDB.dat", AuthorDictionary());
    store_.server().SetHook([this](const std::string& path, host::SampleStore::Reply& reply) {
      int count;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        count = ++requests_[path];
      }
      return serve_ && serve_(path, count, reply);
    });
    store_.Start();
  }
  void TearDown() override {
    std::error_code error;
    fs::remove(install_->path() / "Setting.ini", error);
  }

  static fs::path InstallDir() { return install_->path(); }
  fs::path OutFile() const { return work_.path() / "result.txt"; }

  // Two batches of the three codes in one mardel process; batch 2 writes `outFile`.2.
  RunResult RunTwoBatches(const std::string& outFile, const std::string& store, const std::string& environment = "") {
    return RunProgram((install_->path() / "mardel").string(), TwoBatchesArgs(outFile, store), environment);
  }
  std::string TwoBatchesArgs(const std::string& outFile, const std::string& store) const {
    return "lookup --format json --batches 2 --data-dir " + Quote(data_.path().string()) + " --out " + Quote(outFile) +
           " --store " + Quote(store) + " " + kBefore + " " + kCode + " " + kAfter;
  }

  static Output ReadOutput(const fs::path& file) {
    Output out;
    out.exists = fs::is_regular_file(file);
    if (out.exists) {
      for (const std::string& line : SplitLines(ReadFile(file))) out.rows.push_back(host::SplitCommaText(line));
    }
    return out;
  }

  TestStore store_;
  TempDir data_;
  TempDir work_;
  Serve serve_;
  std::mutex mutex_;
  std::map<std::string, int> requests_;

 private:
  static std::unique_ptr<TempDir> install_;
};

std::unique_ptr<TempDir> BadInput::install_;

// stderr of the two batches, split at mardel's "batch 2 of 2" line, keeping only the plug-in's
// messages (mardel's own lines begin with "mardel:", its summary with "found" or blanks).
std::array<std::vector<std::string>, 2> MessagesOfBatches(const std::string& err) {
  std::array<std::vector<std::string>, 2> messages;
  std::size_t batch = 0;
  for (const std::string& line : SplitLines(err)) {
    if (line == "mardel: batch 2 of 2") batch = 1;
    if (line.empty() || StartsWith(line, "mardel:") || StartsWith(line, "found ") || StartsWith(line, " ")) continue;
    messages[batch].push_back(line);
  }
  return messages;
}

// Column `column` of the book of kCode in a batch's output.
std::string ColumnOfCode(const Output& out, std::size_t column) {
  for (const auto& row : out.rows) {
    if (!row.empty() && row[0] == kCode) return row.size() > column ? row[column] : "";
  }
  return "";
}

// No two-byte character cut in half at the end.
bool IsWholeCharacters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) i += IsLeadByte(text[i]) ? 2 : 1;
  return i == text.size();
}

const std::vector<std::string> kAll = {kBefore, kCode, kAfter};
const std::vector<std::string> kWithoutCode = {kBefore, kAfter};
const std::vector<std::string> kFirstOnly = {kBefore};
std::vector<std::string> none() { return {}; }

struct Case {
  const char* situation;
  std::function<void(const fs::path& data)> arrange{};  // breaks the data directory or Setting.ini
  Serve serve{};                                      // pages decided per request
  std::string store{};                                // the store's address; empty: the test's
  bool outputFolderMissing = false;                   // --out names a file in a folder that goes once
                                                      // the batch has begun (after mardel's check)
  const char* message = "";                           // the line the user sees ("" none)
  const char* secondMessage = "";                     // and in the next batch
  bool outputFile = true;                             // whether batch 1 leaves an output file
  std::vector<std::string> first = kAll;              // ISBNs of its lines
  std::vector<std::string> second = kAll;             // ISBNs of the next batch's lines
  int exitCode = 0;
  const char* author = "汐崎 琴里";                   // kCode's author when batch 1 found all
  std::size_t readingBytes = 8;                       // the bytes of its reading (half-width)
  std::vector<std::pair<std::size_t, std::string>> columns{};  // more of kCode's columns (from 0, Shift-JIS)
};

// A file of the user's saved by an editor that writes UTF-8.
std::string AsUtf8(std::string_view sjis, bool mark = false) {
  return (mark ? std::string(kUtf8ByteOrderMark) : std::string()) + platform::Cp932ToUtf8(sjis);
}

// The publisher of kCode (its publisher part 833), and a label line for that publisher and the
// label its page gives (none).
std::string PublisherDictionary(std::string_view name = "灯台社"_sj) { return "|833|" + std::string(name) + "\r\n"; }
std::string LabelDictionary(std::string_view name) { return Cat({"|", "灯台社"_sj, "||", name, "\r\n"}); }

}  // namespace

// Every case runs two batches of the three codes in one mardel process.
TEST_F(BadInput, WholeBatchesSurviveBadPagesAndFiles) {
  const std::string longPage = [] {
    std::string page = ProductOfCode();
    std::string filler;
    const std::string row = "<li class=\"stRelated\"><a href=\"/product/9.html\">関連する本の題名がここに入ります</a></li>\n";
    while (filler.size() < 20u * 1024 * 1024) filler += row;
    page.insert(page.find("</body>"), filler);
    return page;
  }();
  const fs::path missing = work_.path() / "missing";
  // The text ends at the NUL: the author line becomes one of the last two lines, never read.
  std::string nulPage = ProductOfCode();
  nulPage.insert(nulPage.find("<p>発売日"), std::string("\0", 1));
  // The author block runs to the end of the page.
  std::string cutPage = ProductOfCode();
  cutPage = cutPage.substr(0, cutPage.find("<!-- .stOverview")) + "<ul class=\"stIcons\">\n<li>";
  std::string badUtf8Search = SearchPage(kProductPath);
  badUtf8Search.insert(badUtf8Search.find("<body>"), "<p>\x80\xBF</p>\n");
  std::string badUtf8Product = ProductOfCode();
  badUtf8Product.insert(badUtf8Product.find("<body>"), "<p>\xFE\xFF</p>\n");
  const std::string titleLine = std::string("<h1 class=\"stTitle\">") + kHeading + "</h1>";
  const fs::path authDb = data_.path() / "AuthDB.dat";
  const std::vector<std::string> none;
  const std::string lighthouse = Str("灯台社"_sj);

  const Case cases[] = {
      {.situation = "search page not UTF-8",
       .serve = FirstTime(kSearchPath, badUtf8Search),
       .message = "UTF-8 Unknown code.",
       .first = kFirstOnly,
       .exitCode = 1},
      {.situation = "product page not UTF-8",
       .serve = FirstTime(kProductPath, badUtf8Product),
       .message = "UTF-8 Unknown code.",
       .first = kFirstOnly,
       .exitCode = 1},
      {.situation = "page cut inside the author block", .serve = FirstTime(kProductPath, cutPage)},
      {.situation = "page of 0 lines", .serve = FirstTime(kProductPath, ""), .first = kWithoutCode},
      {.situation = "page of 1 line", .serve = FirstTime(kProductPath, titleLine), .first = kWithoutCode},
      {.situation = "page of 2 lines",
       .serve = FirstTime(kProductPath, titleLine + "\n</html>\n"),
       .first = kWithoutCode},
      {.situation = "page of 20 MB", .serve = FirstTime(kProductPath, longPage)},
      {.situation = "NUL byte after the author block", .serve = FirstTime(kProductPath, nulPage),
       .author = "",
       .readingBytes = 0},
      {.situation = "lines ended by CR alone", .serve = FirstTime(kProductPath, ProductOfCode("\r"))},
      {.situation = "no dictionaries",
       .arrange = [](const fs::path& data) { fs::remove(data / "AuthDB.dat"); },
       .author = "汐崎ことり",
       .readingBytes = 0},
      {.situation = "folders in place of the dictionaries",
       .arrange =
           [](const fs::path& data) {
             fs::remove(data / "AuthDB.dat");
             for (const char* name : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat"}) fs::create_directory(data / name);
           },
       .author = "汐崎ことり",
       .readingBytes = 0},
      // /proc/self/mem is a file that even root cannot read from its start. It takes the author
      // dictionary's place while the first book's product page is served.
      {.situation = "author dictionary that cannot be read",
       .serve =
           [authDb](const std::string& path, int count, host::SampleStore::Reply&) {
             if (path == "/product/1001.html" && count == 1) {
               fs::remove(authDb);
               fs::create_symlink("/proc/self/mem", authDb);
             }
             return false;
           },
       .message = "AuthDB.dat\": Input/output error",
       .secondMessage = "AuthDB.dat\": Input/output error",
       .first = kFirstOnly,
       .second = none,
       .exitCode = 1},
      {.situation = "reading of more than 255 bytes",
       .arrange =
           [](const fs::path& data) {
             std::string reading = "ア";  // then 150 two-byte characters: cut after the 127th
             for (int k = 0; k < 75; ++k) reading += "漢字";
             WriteFile(data / "AuthDB.dat", AuthorDictionary(reading));
           },
       .readingBytes = 255},
      {.situation = "garbled Setting.ini",
       .arrange =
           [](const fs::path&) {
             WriteFile(InstallDir() / "Setting.ini",
                       std::string("\xFF\xFE[Entry\0]\n=\n[Entry]]\nPurachaseSet\nTaxSet==\x81\n\x01ReadSet=\"\n", 43));
           }},
      // Bytes of the user's files that are no whole characters: every line keeps its 68 columns
      // for a host that steps over two-byte characters, and holds no raw CR LF.
      {.situation = "AuthDB.dat entry typed in UTF-8, ending in 0x9F before its CR LF",
       .arrange =
           [](const fs::path& data) {
             // The note is "土" in UTF-8 (E5 9C 9F) before the CR LF: E5 9C reads as one
             // character, 9F is a lone lead byte that would take the CR, or the comma after the
             // column, as its second byte.
             WriteFile(data / "AuthDB.dat", Cat({"|", "汐崎ことり|汐崎 琴里|ｼｵｻﾞｷｺﾄﾘ|"_sj, "\xE5\x9C\x9F\r\n|x|y|z||\r\n"}));
           },
       .columns = {{65, "\xE5\x9C"}}},
      {.situation = "lead byte before a comma in LabelsDB.dat",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "PubDB.dat", PublisherDictionary());
             WriteFile(data / "LabelsDB.dat", LabelDictionary(Cat({"灯台"_sj, "\x81,", "文庫"_sj})));
           },
       .columns = {{12, lighthouse}, {13, Cat({"灯台，文庫"_sj})}}},
      {.situation = "lead byte before a quote in Setting.ini",
       .arrange = [](const fs::path&) { WriteFile(InstallDir() / "Setting.ini", "[Entry]\r\nPurachaseSet=\x81\"x\"\r\n"); },
       .columns = {{20, Cat({"”x”"_sj})}}},
      {.situation = "NUL in PubDB.dat",
       .arrange = [](const fs::path& data) { WriteFile(data / "PubDB.dat", PublisherDictionary(Cat({"灯台"_sj, std::string_view("\0", 1), "社"_sj}))); },
       .columns = {{12, lighthouse}}},
      // Files saved as UTF-8 give the books the Shift-JIS files give.
      {.situation = "dictionaries saved as UTF-8",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "AuthDB.dat", AsUtf8(AuthorDictionary()));
             WriteFile(data / "PubDB.dat", AsUtf8(PublisherDictionary()));
             WriteFile(data / "LabelsDB.dat", AsUtf8(LabelDictionary("灯台ブックス"_sj)));
           },
       .columns = {{12, lighthouse}, {13, Str("灯台ブックス"_sj)}}},
      {.situation = "dictionaries saved as UTF-8 with the byte-order mark",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "AuthDB.dat", AsUtf8(AuthorDictionary(), true));
             WriteFile(data / "PubDB.dat", AsUtf8(PublisherDictionary(), true));
           },
       .columns = {{12, lighthouse}}},
      {.situation = "Setting.ini saved as UTF-8",
       .arrange = [](const fs::path&) { WriteFile(InstallDir() / "Setting.ini", "[Entry]\nPurachaseSet=未購入\nReadSet=未読\n"); },
       .columns = {{20, Str("未購入"_sj)}, {46, Str("未読"_sj)}}},
      // Setting.ini is read once, before the first code: a change during the batch is the next
      // batch's.
      {.situation = "Setting.ini changed during the batch",
       .arrange = [](const fs::path&) { WriteFile(InstallDir() / "Setting.ini", "[Entry]\nReadSet=first\n"); },
       .serve =
           [](const std::string& path, int count, host::SampleStore::Reply&) {
             if (path == "/product/1001.html" && count == 1) WriteFile(InstallDir() / "Setting.ini", "[Entry]\nReadSet=later\n");
             return false;
           },
       .columns = {{46, "first"}}},
      // A dictionary over the limit ends each batch before its first code.
      {.situation = "dictionary over 64 MB",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "LabelsDB.dat", "");
             fs::resize_file(data / "LabelsDB.dat", (std::uintmax_t{64} << 20) + 1);
           },
       .message = "LabelsDB.dat: too large: more than 64 MB, the most a dictionary may hold",
       .secondMessage = "LabelsDB.dat: too large: more than 64 MB, the most a dictionary may hold",
       .first = none,
       .second = none,
       .exitCode = 1},
      {.situation = "store unreachable",
       .store = "http://127.0.0.1:1",
       .message = "インターネットに接続されていません",
       .secondMessage = "インターネットに接続されていません",
       .first = none,
       .second = none,
       .exitCode = 1},
      {.situation = "search page 404",
       .serve = FirstTime(kSearchPath, "", 404),
       .message = "1件のコードはページをダウンロードできず、検索できませんでした（最初: 9784833100496 検索ページ: HTTP 404）",
       .first = kWithoutCode,
       .exitCode = 1},
      {.situation = "product link with a foreign scheme",
       .serve = FirstTime(kSearchPath, SearchPage("ftp://127.0.0.1/product/2001.html")),
       .first = kWithoutCode},
      {.situation = "output file in a folder that goes away during the batch",
       .arrange = [missing](const fs::path&) { fs::create_directories(missing); },
       .serve =
           [missing](const std::string&, int, host::SampleStore::Reply&) {
             std::error_code error;
             fs::remove_all(missing, error);
             return false;
           },
       .outputFolderMissing = true,
       .message = "検索結果を書き込めませんでした: ",
       .secondMessage = "検索結果を書き込めませんでした: ",
       .outputFile = false,
       .first = none,
       .second = none,
       .exitCode = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    // Each case from the same start: the author dictionary in place, no Setting.ini.
    for (const char* name : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat"}) fs::remove_all(data_.path() / name);
    WriteFile(authDb, AuthorDictionary());
    fs::remove(InstallDir() / "Setting.ini");
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    serve_ = c.serve;
    if (c.arrange) c.arrange(data_.path());

    const fs::path outFile = c.outputFolderMissing ? missing / "result.txt" : OutFile();
    const RunResult r = RunTwoBatches(outFile.string(), c.store.empty() ? store_.BaseUrl() : c.store);
    const Output first = ReadOutput(outFile);
    const Output second = ReadOutput(outFile.string() + ".2");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(first.exists, c.outputFile);
    EXPECT_EQ(second.exists, c.outputFile);
    EXPECT_EQ(first.Isbns(), c.first) << r.err;
    EXPECT_EQ(second.Isbns(), c.second) << r.err;
    for (const Output* out : {&first, &second}) {
      for (const auto& row : out->rows) EXPECT_EQ(row.size(), 68u);
    }
    for (const fs::path& file : {outFile, fs::path(outFile.string() + ".2")}) {
      if (!fs::exists(file)) continue;
      const std::string written = ReadFile(file);
      EXPECT_EQ(SplitLines(written).size(), std::count(written.begin(), written.end(), '\n'));
      for (const std::string& line : SplitLines(written)) EXPECT_EQ(HostReadColumns(line).size(), 68u) << line;
    }
    for (const auto& [column, bytes] : c.columns) {
      EXPECT_EQ(Hex(ColumnOfCode(first, column)), Hex(bytes)) << "column " << column;
    }
    if (first.Isbns() == kAll) {
      EXPECT_EQ(platform::Cp932ToUtf8(ColumnOfCode(first, 5)), c.author);
      EXPECT_EQ(ColumnOfCode(first, 6).size(), c.readingBytes);
      EXPECT_TRUE(IsWholeCharacters(ColumnOfCode(first, 6)));
    }
    const auto messages = MessagesOfBatches(r.err);
    for (std::size_t batch = 0; batch < 2; ++batch) {
      const std::string expected = batch == 0 ? c.message : c.secondMessage;
      if (expected.empty()) {
        EXPECT_TRUE(messages[batch].empty()) << r.err;
      } else {
        ASSERT_EQ(messages[batch].size(), 1u) << r.err;
        EXPECT_NE(messages[batch][0].find(expected), std::string::npos) << r.err;
      }
    }
    std::error_code error;
    fs::remove(outFile, error);
    fs::remove(outFile.string() + ".2", error);
  }
}

// ---- Failed downloads, the data folder and the result file -------------------------------------
namespace {

// Whether this test may mount a file system of its own in a private mount namespace (root, or
// a user namespace); the read-only and full folders need one.
bool CanMountPrivately(const fs::path& folder) {
  const std::string command = "unshare -m sh -c " + Quote("mount -t tmpfs -o size=4k tmpfs " + Quote(folder.string())) +
                              " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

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


// A store that misbehaves at the transport level: the product page of kCode comes from a
// hostile store (its search page links there the first time), or the whole store speaks TLS
// with a certificate nobody trusts. Each batch stays bounded in time and disk: it goes on with
// the next code, keeps every book it found, and leaves nothing of the failed page behind. The
// failed code is counted in one message at the end of its batch, mardel names its cause, and
// the exit status says not every code was looked up.
TEST_F(BadInput, HostileStoreEndsOneCodeOnly) {
  HostileStore hostile({"/over=size:" + std::to_string(platform::kMaxPageBytes + 1), "/gzip=gzip-bomb",
                        "/deflate=deflate-bomb", "/endless=endless", "/trickle=trickle", "/reset=reset", "/cut=cut",
                        "/busy=status:503:1"});
  ASSERT_TRUE(hostile.Running());
  HostileStore tls({}, "", true);
  // The plug-in learns the product page's fate only from the host's download: its message
  // names the page; mardel, which made the download, names the cause.
  const std::string productFailed =
      std::string("1件のコードはページをダウンロードできず、検索できませんでした（最初: ") + kCode + " 商品ページ）";
  const std::string everySearchFailed = std::string("3件のコードはページをダウンロードできず、検索できませんでした（最初: ") +
                                        kBefore + " 検索ページ: certificate not trusted）";
  struct Row {
    const char* situation;
    std::string product;                // the product page's path on the hostile store
    const char* cause;                  // the download's words, in mardel's reason for kCode
    bool tlsStore = false;              // the whole store is the TLS one
    const char* timeout = "";           // TARVO_DOWNLOAD_TIMEOUT
    std::vector<std::string> first = kWithoutCode;
    std::vector<std::string> second = kAll;
  };
  const Row rows[] = {
      {"product page over 32 MB", "/over", "product page could not be downloaded: page larger than 32 MB"},
      {"product page a gzip bomb", "/gzip", "product page could not be downloaded: page larger than 32 MB"},
      {"product page a deflate bomb", "/deflate", "product page could not be downloaded: page larger than 32 MB"},
      {"product page without end", "/endless", "product page could not be downloaded: page larger than 32 MB"},
      {"product page trickling past the timeout", "/trickle", "product page could not be downloaded: timed out", false,
       "2"},
      {"connection reset", "/reset", "product page could not be downloaded: connection reset"},
      {"connection closed inside the body", "/cut", "product page could not be downloaded: connection reset"},
      {"HTTP 503 after the retries", "/busy", "product page could not be downloaded: HTTP 503"},
      {"store with an untrusted certificate", "", "search page could not be downloaded: certificate not trusted", true,
       "", none(), none()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    if (row.tlsStore && tls.NoTls()) continue;  // no openssl to make a certificate with
    serve_ = row.product.empty() ? Serve() : FirstTime(kSearchPath, SearchPage(hostile.Url(row.product)));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    const std::string environment = *row.timeout == '\0' ? "" : std::string("TARVO_DOWNLOAD_TIMEOUT=") + row.timeout;
    const std::string store = row.tlsStore ? tls.Url("", true) : store_.BaseUrl();
    const RunResult r = RunTwoBatches(OutFile().string(), store, environment);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(ReadOutput(OutFile()).Isbns(), row.first) << r.err;
    EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), row.second) << r.err;
    EXPECT_NE(r.err.find(std::string("  not found: ") + kCode + ": " + row.cause), std::string::npos) << r.err;
    // One message a batch whose codes failed: the first batch's, and the second's too when
    // every page of the store fails.
    const std::string& expected = row.tlsStore ? everySearchFailed : productFailed;
    const auto messages = MessagesOfBatches(r.err);
    EXPECT_EQ(messages[0], std::vector<std::string>{expected}) << r.err;
    EXPECT_EQ(messages[1], row.tlsStore ? std::vector<std::string>{expected} : none()) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_.path() / "Temp.html.part")));
    if (fs::exists(data_.path() / "Temp.html")) {
      EXPECT_LE(fs::file_size(data_.path() / "Temp.html"), 1u << 20);
    }
    std::error_code error;
    fs::remove(OutFile(), error);
    fs::remove(OutFile().string() + ".2", error);
  }
}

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

// The same code listed twice: each place in the list keeps its own outcome. A place whose lookup
// could not be done leaves the next place to fetch the pages; a found book's pages serve the next
// place without a request.
TEST_F(BadInput, EachPlaceInTheListKeepsItsOwnOutcome) {
  const auto failSearch = [](int from, int to) {
    return [from, to](const std::string& path, int count, host::SampleStore::Reply& reply) {
      if (path != kSearchPath || count < from || count > to) return false;
      reply.status = 503;
      return true;
    };
  };
  struct Row {
    const char* situation;
    Serve serve;
    int exitCode;
    std::size_t books;
    const char* summary;
    int searches;  // requests for the search page
  };
  const Row rows[] = {
      {"the first lookup gets 503 three times, the second finds the book", failSearch(1, 1 + kRetries), 1, 1,
       "found 1 of 2\n  not found: 9784833100496 (#1): search page could not be downloaded: HTTP 503\n",
       2 + kRetries},
      {"the first lookup finds the book, the second is not asked for", failSearch(2, 2 + kRetries), 0, 2,
       "found 2 of 2\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    serve_ = row.serve;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    const RunResult r = RunProgram((InstallDir() / "mardel").string(),
                                   "lookup --format json --data-dir " + Quote(data_.path().string()) + " --out " +
                                       Quote(OutFile().string()) + " --store " + Quote(store_.BaseUrl()) + " " +
                                       kCode + " " + kCode);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    EXPECT_EQ(ReadOutput(OutFile()).Isbns(), std::vector<std::string>(row.books, kCode)) << r.err;
    EXPECT_NE(r.err.find(row.summary), std::string::npos) << r.err;
    const std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(requests_[kSearchPath], row.searches);
  }
}

// The user's settings: a store address that would fail every code is named once a batch, with
// where it was set and what is wrong, and no code is looked up; a number that will not do is
// named with its key and value, and the batch runs with what is used in its place. A password in
// the address reaches neither the output file nor any message or report.
TEST_F(BadInput, SettingsAndAddressesAreCheckedAndNamed) {
  const fs::path ini = InstallDir() / "tarvo.ini";
  const std::string withPassword = "http://alice:S3cret@" + store_.BaseUrl().substr(std::strlen("http://"));
  const std::string notLookedUp = "not looked up (the batch ended before it)";
  struct Row {
    const char* situation;
    std::string store;           // --store ("" none)
    std::string environment{};   // variables set for mardel
    std::string tarvoIni{};      // beside the programs ("" none)
    std::string message{};       // each batch's one message ("" none)
    std::vector<std::string> found = kAll;
    int exitCode = 0;
    std::string reason{};        // mardel's reason for kBefore ("" found)
  };
  const Row rows[] = {
      {"password in the store address", withPassword},
      {"password in an address that refuses connections", "http://alice:S3cret@127.0.0.1:1", "", "",
       "インターネットに接続されていません", none(), 1, "store unreachable: http://127.0.0.1:1: connection refused"},
      {"TARVO_STORE_URL with a space", "", "TARVO_STORE_URL='http://alice:S3cret@127.0.0.1 x'", "",
       "Store address \"http://127.0.0.1 x\" (TARVO_STORE_URL): a space or control character; no code is looked up",
       none(), 1, notLookedUp},
      {"BaseUrl with another scheme", "", "", "[Store]\nBaseUrl=ftp://127.0.0.1\n",
       "Store address \"ftp://127.0.0.1\" (BaseUrl in " + ini.string() +
           "): scheme other than http or https; no code is looked up",
       none(), 1, notLookedUp},
      {"BaseUrl without a host", "", "", "[Store]\nBaseUrl=http://\n",
       "Store address \"http://\" (BaseUrl in " + ini.string() + "): no host; no code is looked up", none(), 1,
       notLookedUp},
      {"TARVO_MIN_INTERVAL_MS not a number", store_.BaseUrl(), "TARVO_MIN_INTERVAL_MS=abc", "",
       "Setting TARVO_MIN_INTERVAL_MS=abc: not a whole number (milliseconds); 0 ms is used"},
      // Once ten minutes between requests without a word.
      {"MinIntervalMs out of range", store_.BaseUrl(), "", "[Store]\nMinIntervalMs=15000000\n",
       "Setting MinIntervalMs=15000000 in " + ini.string() + ": not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"TARVO_DOWNLOAD_TIMEOUT not a number", store_.BaseUrl(), "TARVO_DOWNLOAD_TIMEOUT=abc", "",
       "Setting TARVO_DOWNLOAD_TIMEOUT=abc: not a whole number (seconds); 60 s is used"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    std::error_code error;
    fs::remove(ini, error);
    fs::remove(OutFile(), error);
    fs::remove(OutFile().string() + ".2", error);
    if (!row.tarvoIni.empty()) WriteFile(ini, row.tarvoIni);
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = RunTwoBatches(OutFile().string(), row.store, row.environment);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    const std::vector<std::string> message = row.message.empty() ? none() : std::vector<std::string>{row.message};
    const auto messages = MessagesOfBatches(r.err);
    EXPECT_EQ(messages[0], message) << r.err;
    EXPECT_EQ(messages[1], message) << r.err;
    const Output first = ReadOutput(OutFile());
    EXPECT_EQ(first.Isbns(), row.found) << r.err;
    EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), row.found) << r.err;
    if (!row.reason.empty()) {
      EXPECT_NE(r.err.find(std::string("  not found: ") + kBefore + ": " + row.reason + "\n"), std::string::npos)
          << r.err;
    }
    for (const auto& book : first.rows) {
      ASSERT_GT(book.size(), 16u);
      EXPECT_TRUE(StartsWith(book[16], store_.BaseUrl() + "/product/")) << book[16];
    }
    for (const std::string& text : {r.out, r.err, fs::exists(OutFile()) ? ReadFile(OutFile()) : std::string()}) {
      EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    }
  }
  std::error_code error;
  fs::remove(ini, error);
  // mardel info shows the address without its password, and each warning of the batch.
  const RunResult info = RunProgram((InstallDir() / "mardel").string(), "info",
                                    "TARVO_STORE_URL='http://alice:S3cret@store example' TARVO_MIN_INTERVAL_MS=1.5");
  EXPECT_EQ(info.out.find("S3cret"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Warning:   Store address \"http://store example\" (TARVO_STORE_URL): a space or control "
                          "character\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("Warning:   TARVO_MIN_INTERVAL_MS=1.5: not a whole number (milliseconds); 0 ms is used\n"),
            std::string::npos)
      << info.out;
}

// The store's password, and the requests that carry it, stay with the store's own scheme, host
// and port. Another server on 127.0.0.1 records every request and its Authorization header: a
// [Markers] SearchPath that is no path (which once moved each search, from lookup and from
// doctor --ini alike, to that server, joined to the store's address as text) is refused and the
// default used; a product link to that server, or a search page that the store redirects there,
// is followed without the password.
TEST_F(BadInput, StorePasswordStaysWithTheStore) {
  const fs::path ini = InstallDir() / "tarvo.ini";
  const std::string hostPort = store_.BaseUrl().substr(std::strlen("http://"));
  const std::string withPassword = "http://alice:S3cret@" + hostPort;
  const std::string searchFile = "netstore/search_10" + std::string(kCode) + ".html";
  struct Row {
    const char* situation;
    std::string store;       // --store; {other} is the other server's port
    std::string searchPath;  // the [Markers] SearchPath ("" none); {other} as above
    const char* message;     // the refusal, in each batch and in the doctor's report ("" none)
    bool productThere = false;  // kCode's search page links to the other server
    bool redirected = false;    // kCode's search page redirects to the other server
  };
  const char* notAPath =
      "tarvo.ini [Markers] SearchPath: not a path on the store: does not begin with \"/\"; the default is used";
  const Row rows[] = {
      {"SearchPath beginning with @host:port", store_.BaseUrl(), "@127.0.0.1:{other}/netstore/search_10{isbn13}.html",
       notAPath},
      // The store addresses without a port: a search path can only add one, or more host name.
      {"SearchPath beginning with :port", "http://alice:S3cret@127.0.0.1",
       ":{other}/netstore/search_10{isbn13}.html", notAPath},
      {"SearchPath beginning with the rest of a host name", "http://alice:S3cret@127.0.0",
       ".1:{other}/netstore/search_10{isbn13}.html", notAPath},
      {"product link to another server", withPassword, "", "", true},
      {"search page redirected to another server", withPassword, "", "", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    TempDir otherRoot;
    WriteFile(otherRoot.path() / "product" / "2001.html", ProductOfCode());
    WriteFile(otherRoot.path() / searchFile, SearchPage(kProductPath));
    HostileStore other({}, otherRoot.path().string());
    ASSERT_TRUE(other.Running());
    const std::string port = std::to_string(other.Port());
    const std::string store = ReplaceAll(row.store, "{other}", port);
    serve_ = {};
    if (row.productThere) serve_ = FirstTime(kSearchPath, SearchPage(other.Url(kProductPath)));
    if (row.redirected) {
      serve_ = [&other, &searchFile](const std::string& p, int count, host::SampleStore::Reply& reply) {
        if (p != kSearchPath || count != 1) return false;
        reply.status = 302;
        reply.headers = {{"Location", other.Url("/" + searchFile)}};
        return true;
      };
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    std::error_code error;
    fs::remove(ini, error);
    if (!row.searchPath.empty()) WriteFile(ini, "[Markers]\nSearchPath=" + ReplaceAll(row.searchPath, "{other}", port) + "\n");
    const RunResult r = RunTwoBatches(OutFile().string(), store);
    // The doctor tries the same set with --ini.
    RunResult doctor;
    if (!row.searchPath.empty()) {
      const fs::path candidate = work_.path() / "try" / "tarvo.ini";
      fs::create_directories(candidate.parent_path());
      fs::copy_file(ini, candidate, fs::copy_options::overwrite_existing);
      doctor = RunProgram((InstallDir() / "mardel").string(),
                          "doctor --format json --ini " + Quote(candidate.string()) + " --store " + Quote(store) + " " +
                              kCode);
      const nlohmann::json report = nlohmann::json::parse(doctor.out, nullptr, false);
      ASSERT_TRUE(report.is_object()) << doctor.out << doctor.err;
      EXPECT_EQ(report["markerProblems"], nlohmann::json::array({row.message})) << doctor.out;
    }
    for (const std::string& code : kAll) {
      EXPECT_EQ(other.Requests("/netstore/search_10" + code + ".html"), row.redirected && code == kCode ? 1 : 0)
          << code;
    }
    for (const std::string& path : {std::string(kProductPath), "/" + searchFile}) {
      const std::string seen = other.Authorizations(path);
      EXPECT_EQ(seen.find_first_not_of("-\n"), std::string::npos) << path << ": " << seen;
    }
    if (row.productThere) {
      EXPECT_EQ(other.Requests(kProductPath), 1);
    }
    for (const std::string& text : {r.out, r.err, doctor.out, doctor.err}) {
      EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    }
    if (*row.message != '\0') {
      const auto messages = MessagesOfBatches(r.err);
      ASSERT_FALSE(messages[0].empty()) << r.err;
      EXPECT_EQ(messages[0][0], row.message) << r.err;
    }
    // Where the store is the test's, every book is found, the same way each time.
    if (store == store_.BaseUrl() || store == withPassword) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(ReadOutput(OutFile()).Isbns(), kAll) << r.err;
      EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), kAll) << r.err;
    }
    fs::remove(OutFile(), error);
    fs::remove(OutFile().string() + ".2", error);
  }
  std::error_code error;
  fs::remove(ini, error);
}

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

// A page's control characters reach no terminal: the table, the summary and the plug-in's
// messages show them as \u00XX; JSON keeps them, escaped as JSON escapes them.
TEST_F(BadInput, ControlCharactersOfAPageAreShownNotObeyed) {
  const std::string page = ReplaceAll(ProductOfCode(), kHeading, "T\x1b]0;x\x07\x7fT");
  serve_ = [page](const std::string& path, int, host::SampleStore::Reply& reply) {
    if (path != kProductPath) return false;
    reply.body = page;
    return true;
  };
  const std::string args = "lookup --data-dir " + Quote(data_.path().string()) + " --store " + Quote(store_.BaseUrl()) +
                           " " + kCode + " " + Quote("978\x1b[31m4");
  const RunResult table = RunProgram((InstallDir() / "mardel").string(), args);
  EXPECT_EQ(table.exitCode, 0) << table.err;
  for (const std::string* text : {&table.out, &table.err}) {
    EXPECT_EQ(text->find_first_of(std::string("\x1b\x07\x7f", 3)), std::string::npos) << *text;
  }
  EXPECT_NE(table.out.find(std::string(kCode) + "  T\\u001b]0;x\\u0007\\u007fT"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("not found: 978\\u001b[31m4: invalid code"), std::string::npos) << table.out;
  const RunResult json = RunProgram((InstallDir() / "mardel").string(), args + " --format json");
  EXPECT_NE(json.out.find("\"title\": \"T\\u001b]0;x\\u0007\x7fT\""), std::string::npos) << json.out;
}

// A second store on a port that one already listens on fails at once, instead of listening
// beside it.
TEST_F(BadInput, ServeOnAPortInUseFails) {
  const std::string port = store_.BaseUrl().substr(store_.BaseUrl().rfind(':') + 1);
  const RunResult r = RunProgram("timeout", "10 " + Quote((InstallDir() / "mardel").string()) + " serve --port " + port);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("mardel: cannot listen on 127.0.0.1:" + port + " (the port is in use"), std::string::npos)
      << r.err;
}

// ---- The user's dictionaries: memory and stops ---------------------------------------------
namespace {

// An author dictionary of `bytes` bytes of entries as a collection holds them (names, readings,
// notes), with the entry of kCode's author last.
std::string RealisticAuthors(std::size_t bytes) {
  const std::string_view family[] = {"山田"_sj, "佐藤"_sj, "高橋"_sj, "伊野"_sj, "松本"_sj};
  const std::string_view notes[] = {""_sj, "漫画家・イラストレーター"_sj, "翻訳家（英米文学）"_sj};
  std::string text;
  text.reserve(bytes + 64);
  for (std::size_t k = 0; text.size() < bytes; ++k) {
    const std::string given = std::to_string(k);
    text += Cat({"|", family[k % 5], given, "|", family[k % 5], " ", given, "|", "ﾔﾏﾀﾞ ﾀﾛｳ"_sj, "|", notes[k % 3], "|\r\n"});
  }
  return text + AuthorDictionary();
}

// Runs mardel with `args`, sending SIGINT once `readBytes` bytes have been read (0: never);
// the exit status, the peak resident memory, and the seconds from the signal to the end. The
// peak is the program's own high-water mark, looked at until it ends (the child's rusage would
// count this process's memory too: the child starts as a view of it).
struct Finished {
  int status = -1;
  double peakMB = 0;
  double afterSignal = 0;
};
Finished RunMeasured(std::vector<std::string> args, std::uint64_t readBytes, const fs::path& err) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  Finished f;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return f;
  // A number of /proc/<pid>/<file> after `name`.
  const auto number = [pid](const char* file, std::string_view name) {
    const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/" + file);
    const std::size_t at = text.find(name);
    return at == std::string::npos ? 0ull : std::strtoull(text.c_str() + at + name.size(), nullptr, 10);
  };
  const auto running = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  };
  unsigned long long peakKB = 0;
  auto signalled = std::chrono::steady_clock::now();
  bool signal = readBytes > 0;
  while (running()) {
    peakKB = std::max(peakKB, number("status", "VmHWM:"));
    if (signal && number("io", "rchar: ") >= readBytes) {  // the bytes read so far, as the kernel counts them
      signalled = std::chrono::steady_clock::now();
      ::kill(pid, SIGINT);
      signal = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  f.afterSignal = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  f.peakMB = static_cast<double>(peakKB) / 1024.0;
  return f;
}

}  // namespace

// Peak memory of a batch stays at or below three times the dictionaries' size and 64 MB, for
// dictionaries of the shapes that once cost 4 to 41 times their size: entries as a collection
// holds them, a file of "|" (as many spans as bytes), a file of blank lines (as many lines). The
// books are found as without them.
TEST_F(BadInput, DictionariesOfAnyShapeStayWithinThreeTimesTheirSize) {
  constexpr std::size_t kSize = 24u << 20;
  struct Shape {
    const char* what;
    std::function<std::string()> authors;  // made when its turn comes: mardel starts as a copy of this process
  } shapes[] = {
      {"entries", [] { return RealisticAuthors(kSize); }},
      {"a file of \"|\"", [] { return std::string(kSize, '|') + "\r\n" + AuthorDictionary(); }},
      {"blank lines", [] { return std::string(kSize, '\n') + AuthorDictionary(); }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    double sizeMB = 0;
    {
      const std::string authors = shape.authors();
      WriteFile(data_.path() / "AuthDB.dat", authors);
      sizeMB = static_cast<double>(authors.size()) / (1 << 20);
    }
    const Finished f = RunMeasured({(InstallDir() / "mardel").string(), "lookup", "--data-dir", data_.path().string(),
                                    "--out", OutFile().string(), "--store", store_.BaseUrl(), kBefore, kCode, kAfter},
                                   0, work_.path() / "err.txt");
    EXPECT_EQ(f.status, 0) << ReadFile(work_.path() / "err.txt");
    EXPECT_GE(f.peakMB, sizeMB);  // the text is held: a measure that saw nothing would pass anything
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and freed-memory quarantine add to every allocation: the
    // ceiling is the plain build's.
    EXPECT_LE(f.peakMB, 3 * sizeMB + 64) << "dictionary of " << sizeMB << " MB";
#endif
    const Output out = ReadOutput(OutFile());
    EXPECT_EQ(out.Isbns(), kAll);
    EXPECT_EQ(platform::Cp932ToUtf8(ColumnOfCode(out, 5)), "汐崎 琴里");
  }
}

// `mardel check` streams: its peak memory does not grow with the list (it once held every line
// and its JSON: 1.5 million lines took over a gigabyte).
TEST_F(BadInput, CheckStreamsAListOfAnyLength) {
  const fs::path err = work_.path() / "err.txt";
  const auto peakOf = [&](std::size_t lines) {
    std::string list;
    for (std::size_t k = 0; k < lines; ++k) list += k % 2 == 0 ? "9784861203312\r\n" : "978-4-87735-970-6\r\n";
    WriteFile(work_.path() / "codes.txt", list);
    const Finished f = RunMeasured({(InstallDir() / "mardel").string(), "check", "--format", "json", "--codes",
                                    (work_.path() / "codes.txt").string()},
                                   0, err);
    EXPECT_EQ(f.status, 0) << ReadFile(err);
    return f.peakMB;
  };
  // Both lists run on every build: each is checked whole (status 0), wherever memory is measured.
  [[maybe_unused]] const double small = peakOf(20000), large = peakOf(100000);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's freed-memory quarantine keeps every line's memory for a while: the measure
  // is the plain build's.
  EXPECT_LT(large, small + 8) << small << " MB for 20000 lines, " << large << " MB for 100000";
#endif
  std::error_code error;
  fs::remove(work_.path() / "codes.txt", error);
  fs::remove(err, error);
}

// Ctrl-C while the batch reads a large dictionary ends the load within a second, and the batch
// is stopped, not ended by the store: no code is said to be "store unreachable".
TEST_F(BadInput, CtrlCDuringADictionaryLoadStopsTheBatch) {
  WriteFile(data_.path() / "AuthDB.dat", RealisticAuthors(60u << 20));
  const fs::path err = work_.path() / "err.txt";
  const Finished f = RunMeasured({(InstallDir() / "mardel").string(), "lookup", "--data-dir", data_.path().string(),
                                  "--out", OutFile().string(), "--store", store_.BaseUrl(), kBefore, kCode, kAfter},
                                 16u << 20, err);
  EXPECT_EQ(f.status, 1) << ReadFile(err);
  EXPECT_LT(f.afterSignal, 1.0);
  EXPECT_EQ(ReadFile(err).find("store unreachable"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadOutput(OutFile()).Isbns(), none()) << ReadFile(err);
  EXPECT_EQ(requests_.size(), 0u);  // nothing was asked of the store
}

// funcGetInfo as a host calls it, with buffers of exactly the size it passes: nothing is
// written past them, and only the low 16 bits of the size count.
TEST_F(BadInput, GetInfoWithAnyBufferSize) {
  const auto getInfo = reinterpret_cast<FuncGetInfoType>(
      platform::FindFunction(platform::LoadLibraryAt(TARVO_PLUGIN_PATH).value(), "funcGetInfo"));
  ASSERT_NE(getInfo, nullptr);
  struct Size {
    int bufferSize;
    std::size_t room;     // the bytes the buffers may take
    const char* title;    // what the title buffer holds afterwards (nullptr: untouched)
  };
  const Size sizes[] = {
      {0, 0, nullptr},
      {1, 1, ""},
      {65536, 0, nullptr},  // low 16 bits 0
      {65541, 5, "ISBN"},   // low 16 bits 5
      {256, 256, "ISBN検索 tarvo"},
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.bufferSize);
    // Buffers as large as the size passed (one byte for 0, to see that it stays untouched),
    // on the heap so that AddressSanitizer sees a write past them.
    const std::size_t allocated = std::max<std::size_t>(static_cast<std::size_t>(s.bufferSize), 1);
    std::array<std::unique_ptr<char[]>, 5> b;
    for (auto& buffer : b) {
      buffer = std::make_unique<char[]>(allocated);
      std::memset(buffer.get(), 'Z', allocated);
    }
    getInfo(0, b[0].get(), b[1].get(), b[2].get(), b[3].get(), b[4].get(), s.bufferSize);
    if (s.title == nullptr) {
      for (auto& buffer : b) EXPECT_EQ(buffer[0], 'Z');
      continue;
    }
    EXPECT_EQ(std::string(b[1].get()), platform::Utf8ToCp932(s.title));
    for (auto& buffer : b) {
      EXPECT_LT(std::strlen(buffer.get()), s.room);
      // Past the terminating zero the buffer is as it was.
      const std::size_t end = std::strlen(buffer.get()) + 1;
      for (std::size_t k = end; k < std::min<std::size_t>(allocated, end + 8); ++k) EXPECT_EQ(buffer[k], 'Z');
    }
  }
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
