// Batches with the library's catalogue beside the store, run in this test program (which exports
// the host functions as mardel does) against a test store and a test library on 127.0.0.1: off
// changes nothing, fallback finds what the store lacks, readings fill only what the store left
// empty, a library that fails never costs a store book, and the cache answers for the library too.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "host/basics/lookup.h"
#include "platform/platform.h"
#include "record/book_record.h"
#include "record/lookup_report.h"
#include "sjis/literal.h"
#include "support/store_fixture.h"
#include "support/test_library.h"

namespace tarvo::test_support {
namespace {

using columns::kIsbn, columns::kTitle, columns::kTitleKana, columns::kAuthor1Kana, columns::kAuthor2Kana,
      columns::kPurchase;

const char* const kStoreCodes[] = {"9784861203312", "9784801541542", "9784792214043"};
// Codes of books the store does not have.
constexpr char kLibraryOnly[] = "9784000000017";
constexpr char kNowhere[] = "9784000000024";

// A record that carries `isbn13` (written with hyphens, as the catalogue writes it).
CatalogueItem Record(const std::string& isbn13, const std::string& title) {
  CatalogueItem item;
  item.isbn = isbn13.substr(0, 3) + "-" + isbn13.substr(3, 1) + "-" + isbn13.substr(4, 5) + "-" + isbn13.substr(9, 3) +
              "-" + isbn13.substr(12);
  item.title = title;
  return item;
}

void SetVariable(const char* name, const std::string& value) { platform::SetEnvironmentValue(name, value); }

class LibraryBatch : public ::testing::Test {
 protected:
  LibraryBatch() : plugin_(TARVO_PLUGIN_PATH) {
    store_.AddBook(kStoreCodes[0], "1001", "星の庭 3 (青葉文庫)");
    store_.AddBook(kStoreCodes[1], "1002", "月の舟 2 (ひだまりコミックス)");
    store_.AddBook(kStoreCodes[2], "1003", "風の坂道 1 (白鷺文庫)");
  }
  void SetUp() override {
    ASSERT_TRUE(plugin_.Loaded()) << plugin_.Error();
    store_.Start();
    ASSERT_TRUE(library_.Start());
    SetVariable("TARVO_STORE_URL", store_.BaseUrl());
    SetVariable("TARVO_LIBRARY_URL", library_.BaseUrl());
  }
  void TearDown() override {
    for (const char* name : {"TARVO_LIBRARY", "TARVO_LIBRARY_URL", "TARVO_CACHE_DAYS", "TARVO_CACHE_DIR"}) {
      SetVariable(name, "");
    }
  }

  struct Outcome {
    host::BatchOutcome batch;
    std::string output;  // the result file's bytes
    std::string report;  // the lookup report's bytes
    LookupReport parsed;
    std::string err;     // the messages shown
    // The report's outcome of the code at `position` (from 1); nullptr when it has none.
    const LookupReport::Outcome* At(std::size_t position) const {
      for (const LookupReport::Outcome& o : parsed.outcomes) {
        if (o.position == position) return &o;
      }
      return nullptr;
    }
  };

  // One batch of `codes` with TARVO_LIBRARY set to `use` ("" unset).
  Outcome Run(const std::vector<std::string>& codes, const std::string& use) {
    SetVariable("TARVO_LIBRARY", use);
    const std::string reportFile = (work_.path() / "report.txt").string();
    Outcome outcome;
    ::testing::internal::CaptureStderr();
    outcome.batch = host::RunLookup(plugin_, data_.AsDataDir(), OutFile(), codes, reportFile);
    outcome.err = ::testing::internal::GetCapturedStderr();
    outcome.output = ReadFile(OutFile());
    outcome.report = ReadFile(reportFile);
    outcome.parsed = ParseLookupReport(outcome.report, codes.size());
    EXPECT_EQ(outcome.parsed.error, "");
    return outcome;
  }
  std::string OutFile() const { return (work_.path() / "result.txt").string(); }

  TestStore store_;
  TestLibrary library_;
  TempDir data_;
  TempDir work_;
  host::Plugin plugin_;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Off, or not set: the library is never asked, and the batch is what the store alone gives, down
// to a store that cannot be reached ending the batch.
TEST_F(LibraryBatch, OffAsksNothingAndChangesNothing) {
  library_.Hold(kLibraryOnly, {Record(kLibraryOnly, "霧笛の灯台")});
  const std::vector<std::string> codes = {kStoreCodes[0], kLibraryOnly, kStoreCodes[1]};
  const Outcome alone = Run(codes, "");
  ASSERT_EQ(alone.parsed.found, (std::vector<std::size_t>{1, 3}));
  const Outcome off = Run(codes, "off");
  EXPECT_EQ(off.output, alone.output);
  EXPECT_EQ(off.report, alone.report);
  EXPECT_EQ(off.err, alone.err);

  host::SampleStore gone((work_.path() / "gone").string());
  ASSERT_TRUE(gone.Start());
  const std::string goneUrl = gone.BaseUrl();
  gone.Stop();
  SetVariable("TARVO_STORE_URL", goneUrl);
  const Outcome down = Run(codes, "off");
  EXPECT_TRUE(down.parsed.found.empty());
  EXPECT_NE(down.err.find("インターネットに接続されていません"), std::string::npos) << down.err;
  EXPECT_EQ(down.err.find("国立国会図書館サーチ"), std::string::npos) << down.err;
  EXPECT_TRUE(library_.RequestedIsbns().empty());
}

// Fallback: each code the store gave no book for (no hit, a product page without a title, a page
// that could not be downloaded) is asked of the library, and only those; a record becomes a book
// with the library as its source; a code the library holds nothing for keeps the store's outcome.
// The library's requests are spaced by its MinIntervalMs (1000 ms unless tarvo.ini says otherwise).
TEST_F(LibraryBatch, FallbackFindsWhatTheStoreLacks) {
  const std::string noTitle = "9784000000031", productMissing = "9784000000048", searchFails = "9784000000055",
                    noTitleAnywhere = "9784000000062", productMissingAnywhere = "9784000000079";
  store_.AddSearch(noTitle, SearchPage("/product/9001.html"));
  store_.AddProduct("9001", "<!DOCTYPE html>\n<html><body><p>メンテナンス中</p></body></html>\n");
  store_.AddSearch(noTitleAnywhere, SearchPage("/product/9001.html"));
  store_.AddSearch(productMissing, SearchPage("/product/9002.html"));  // 404
  store_.AddSearch(productMissingAnywhere, SearchPage("/product/9002.html"));
  store_.server().SetHook([&](const std::string& path, host::SampleStore::Reply& reply) {
    if (path != "/netstore/search_10" + searchFails + ".html") return false;
    reply.status = 500;
    return true;
  });
  for (const std::string& code : {std::string(kLibraryOnly), noTitle, productMissing, searchFails}) {
    library_.Hold(code, {Record(code, "霧笛の灯台")});
  }
  const std::vector<std::string> codes = {kStoreCodes[0], kLibraryOnly, noTitle,           productMissing,
                                          searchFails,    kNowhere,     noTitleAnywhere,   productMissingAnywhere};
  const Outcome both = Run(codes, "fallback");
  ASSERT_EQ(both.parsed.found, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(both.batch.rows.size(), 5u);
  EXPECT_EQ(both.parsed.records[0].source, BookSource::kStore);
  for (std::size_t k = 1; k < 5; ++k) {
    SCOPED_TRACE(codes[k]);
    const BookRecord& book = both.parsed.records[k];
    EXPECT_EQ(book.source, BookSource::kLibrary);
    EXPECT_EQ(book[kIsbn], codes[k]);
    EXPECT_EQ(book[kTitle], std::string("霧笛の灯台"_sj));
    EXPECT_EQ(book[kPurchase], std::string("購入"_sj));  // the settings' fields, as for every book
    EXPECT_EQ(both.batch.rows[k].at(0), codes[k]);
  }
  ASSERT_EQ(both.parsed.outcomes.size(), 3u);
  EXPECT_EQ(both.At(6)->what, kNoHitCode);
  EXPECT_EQ(both.At(7)->what, kNoTitleCode);
  EXPECT_EQ(both.At(8)->what, kProductPage);
  EXPECT_EQ(library_.RequestedIsbns(), std::vector<std::string>(codes.begin() + 1, codes.end()));
  ASSERT_TRUE(library_.ShortestGap().has_value());
  EXPECT_GE(*library_.ShortestGap(), std::chrono::milliseconds(950));
}

// A store that cannot be reached does not end a batch with fallback on: every code goes to the
// library, one message says so, and a code the library does not hold is a failed one.
TEST_F(LibraryBatch, StoreDownSendsItsCodesToTheLibrary) {
  library_.Hold(kStoreCodes[0], {Record(kStoreCodes[0], "星の庭")});
  library_.Hold(kStoreCodes[2], {Record(kStoreCodes[2], "風の坂道")});
  host::SampleStore gone((work_.path() / "gone").string());
  ASSERT_TRUE(gone.Start());
  const std::string goneUrl = gone.BaseUrl();
  gone.Stop();
  SetVariable("TARVO_STORE_URL", goneUrl);
  const std::vector<std::string> codes = {kStoreCodes[0], kStoreCodes[1], kStoreCodes[2]};
  const Outcome down = Run(codes, "both");
  EXPECT_EQ(down.parsed.found, (std::vector<std::size_t>{1, 3}));
  for (const BookRecord& book : down.parsed.records) EXPECT_EQ(book.source, BookSource::kLibrary);
  ASSERT_NE(down.At(2), nullptr);
  EXPECT_EQ(down.At(2)->what, kSearchPage);
  EXPECT_EQ(down.At(2)->text, "address not reachable");
  EXPECT_EQ(Count(down.err, "ストアに接続できないため、以降のコードは国立国会図書館サーチで検索しました"), 1u) << down.err;
  EXPECT_EQ(down.err.find("インターネットに接続されていません"), std::string::npos) << down.err;
  EXPECT_EQ(library_.RequestedIsbns(), codes);
}

// A library that cannot be reached, refuses or answers garbage fails the code the store had no
// book for, naming the library and the cause; the store's books are as without the library.
TEST_F(LibraryBatch, LibraryFailuresCostNoStoreBook) {
  const std::vector<std::string> codes = {kStoreCodes[0], kLibraryOnly, kStoreCodes[1]};
  const Outcome off = Run(codes, "off");
  ASSERT_EQ(off.parsed.found, (std::vector<std::size_t>{1, 3}));
  TestLibrary gone;
  ASSERT_TRUE(gone.Start());
  const std::string goneUrl = gone.BaseUrl();
  gone.Stop();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* cause;  // how the report's cause begins
  };
  const Case cases[] = {
      {"down", [&] { SetVariable("TARVO_LIBRARY_URL", goneUrl); }, "library: connection refused"},
      {"503", [&] { library_.AnswerAll(TestLibrary::Reply{503, "busy"}); }, "library: HTTP 503"},
      {"not well-formed", [&] { library_.AnswerAll(TestLibrary::Reply{200, "<rss><channel><item>"}); }, "library: "},
      {"not RSS", [&] { library_.AnswerAll(TestLibrary::Reply{200, "<html><body>busy</body></html>"}); },
       "library: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const Outcome both = Run(codes, "both");
    EXPECT_EQ(both.parsed.found, off.parsed.found);
    EXPECT_EQ(both.parsed.records, off.parsed.records);
    EXPECT_EQ(both.output, off.output);
    ASSERT_NE(both.At(2), nullptr);
    EXPECT_EQ(both.At(2)->what, kLibraryFailed);
    EXPECT_EQ(both.At(2)->text.rfind(c.cause, 0), 0u) << both.At(2)->text;
    EXPECT_NE(both.err.find(std::string(kLibraryOnly) + " " + c.cause), std::string::npos) << both.err;
    SetVariable("TARVO_LIBRARY_URL", library_.BaseUrl());
    library_.AnswerAll(std::nullopt);
  }
}

// A data folder that cannot take the library's answer ends a batch that needs the answer for a
// book, as it would for a store page; readings only do without it.
TEST_F(LibraryBatch, AnAnswerTheDataFolderCannotTake) {
  library_.Hold(kLibraryOnly, {Record(kLibraryOnly, "霧笛の灯台")});
  WriteFile(data_.path() / "TempLibrary.xml" / "kept", "a folder in the scratch file's place");
  const std::vector<std::string> codes = {kStoreCodes[0], kLibraryOnly, kStoreCodes[1]};
  const Outcome off = Run(codes, "off");
  const Outcome readings = Run(codes, "readings");
  EXPECT_EQ(readings.output, off.output);
  EXPECT_EQ(readings.parsed.found, (std::vector<std::size_t>{1, 3}));
  const Outcome fallback = Run(codes, "fallback");
  EXPECT_EQ(fallback.parsed.found, std::vector<std::size_t>{1});
  EXPECT_NE(fallback.err.find("データフォルダに書き込めません"), std::string::npos) << fallback.err;
  EXPECT_NE(fallback.err.find("TempLibrary.xml"), std::string::npos) << fallback.err;
  EXPECT_TRUE(library_.RequestedIsbns().empty());
}

// A stop while the library's answer downloads is a stop: the code is not a failed one, and the
// books before it are kept. A book the store gave is kept too when the stop comes while the
// library is asked for its readings: the stop costs the readings, and the next code is not looked up.
TEST_F(LibraryBatch, StopDuringALibraryRequestIsAStop) {
  struct Case {
    const char* use;
    std::vector<std::string> codes;
    std::vector<std::size_t> found;
    std::size_t stopped;
  };
  const Case cases[] = {
      {"fallback", {kStoreCodes[0], kLibraryOnly, kStoreCodes[1]}, {1}, 2},
      {"readings", {kStoreCodes[0], kStoreCodes[1]}, {1}, 2},
      {"both", {kStoreCodes[0]}, {1}, 0},
  };
  library_.OnRequest([](const std::string&) { std::raise(SIGINT); });  // the plug-in's handler raises its flag
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    const Outcome stopped = Run(c.codes, c.use);
    EXPECT_EQ(stopped.parsed.found, c.found);
    EXPECT_EQ(stopped.parsed.stopped, c.stopped);
    EXPECT_TRUE(stopped.parsed.outcomes.empty());
  }
  library_.OnRequest(nullptr);
}

// Readings: the library fills the readings the store left empty, and nothing else; a store's
// reading stays. Codes the store gave no book for are not asked of the library.
TEST_F(LibraryBatch, ReadingsFillOnlyEmptyReadings) {
  host::SampleStore sample(TARVO_SAMPLE_DIR "/store");
  ASSERT_TRUE(sample.Start());
  SetVariable("TARVO_STORE_URL", sample.BaseUrl());
  // On the sample's pages: 月城 遥 and 七瀬 ひなた without readings; 椎名 まどか with "シイナ マドカ".
  CatalogueItem stars = Record("9784861203312", "星渡りの図書館");
  stars.titleReading = "ホシワタリノトショカン";
  stars.creators = {{"月城, 遥, 1985-", "ツキシロ, ハルカ"}, {"七瀬, ひなた", "ナナセ, ヒナタ"}};
  CatalogueItem cafe = Record("9784792214043", "星降る坂の喫茶店");
  cafe.titleReading = "ホシフルサカノキッサテン";
  cafe.creators = {{"椎名, まどか", "シーナ, マドカ"}};
  library_.Hold("9784861203312", {stars});
  library_.Hold("9784792214043", {cafe});
  const std::vector<std::string> codes = {"9784861203312", kLibraryOnly, "9784792214043"};
  const Outcome off = Run(codes, "off");
  const Outcome readings = Run(codes, "readings");
  ASSERT_EQ(off.parsed.found, (std::vector<std::size_t>{1, 3}));
  ASSERT_EQ(readings.parsed.found, off.parsed.found);
  EXPECT_EQ(readings.At(2)->what, kNoHitCode);
  EXPECT_EQ(library_.RequestedIsbns(), (std::vector<std::string>{"9784861203312", "9784792214043"}));
  const std::string titleReadings[] = {"ホシワタリノトショカン", "ホシフルサカノキッサテン"};
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(codes[k * 2]);
    const BookRecord& before = off.parsed.records[k];
    const BookRecord& after = readings.parsed.records[k];
    EXPECT_EQ(after.source, BookSource::kStore);
    EXPECT_EQ(after.Roles, before.Roles);
    for (std::size_t f = 0; f < before.fields.size(); ++f) {
      const bool reading = f == columns::kTitleKana || f == columns::kAuthor1Kana || f == columns::kAuthor2Kana;
      if (!reading || !before.fields[f].empty()) {
        EXPECT_EQ(after.fields[f], before.fields[f]) << "field " << f;
      }
    }
    BookRecord halfWidth;
    halfWidth[kTitleKana] = platform::Utf8ToCp932(titleReadings[k]);
    UseHalfWidthReadings(halfWidth);
    EXPECT_EQ(before[kTitleKana], "");
    EXPECT_EQ(after[kTitleKana], halfWidth[kTitleKana]);
  }
  // The store left both of the first book's authors without a reading, and gave the second's.
  EXPECT_EQ(off.parsed.records[0][kAuthor1Kana], "");
  EXPECT_NE(readings.parsed.records[0][kAuthor1Kana], "");
  EXPECT_NE(readings.parsed.records[0][kAuthor2Kana], "");
  EXPECT_NE(off.parsed.records[1][kAuthor1Kana], "");
}

// With the page cache on, the library's answers are kept as the store's pages are: a second batch
// asks neither, and gives the same books. A code listed twice is asked once.
TEST_F(LibraryBatch, TheCacheAnswersForTheLibraryToo) {
  SetVariable("TARVO_CACHE_DAYS", "1");
  SetVariable("TARVO_CACHE_DIR", (work_.path() / "cache").string());
  library_.Hold(kLibraryOnly, {Record(kLibraryOnly, "霧笛の灯台")});
  const std::vector<std::string> codes = {kStoreCodes[0], kLibraryOnly, kNowhere, kLibraryOnly};
  const Outcome first = Run(codes, "both");
  EXPECT_EQ(first.parsed.found, (std::vector<std::size_t>{1, 2, 4}));
  EXPECT_EQ(library_.RequestedIsbns(), (std::vector<std::string>{kStoreCodes[0], kLibraryOnly, kNowhere}));
  EXPECT_EQ(first.parsed.cached, std::vector<std::size_t>{4});
  library_.ClearRequests();
  const int storeRequests = store_.server().RequestCount();
  const Outcome second = Run(codes, "both");
  EXPECT_TRUE(library_.RequestedIsbns().empty());
  EXPECT_EQ(store_.server().RequestCount(), storeRequests);
  EXPECT_EQ(second.output, first.output);
  EXPECT_EQ(second.parsed.records, first.parsed.records);
  EXPECT_EQ(second.parsed.cached, (std::vector<std::size_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
