// mardel's side of the national library's catalogue: the typed book of a library record and of a
// store record, a code the library could not answer as mardel shows it, `mardel info`'s lines of
// the library and its credit, and the library options refused on the command line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/basics/comma_text.h"
#include "host/formats/book_fields.h"
#include "host/formats/csl_json.h"
#include "host/formats/library_credit.h"
#include "host/formats/report.h"
#include "record/lookup_report.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "support/text_helpers.h"
#if defined(TARVO_WITH_SAMPLE_STORE)
#include "support/store_fixture.h"
#endif

namespace tarvo::test_support {
namespace {

using nlohmann::ordered_json;
using namespace columns;

// The cell of CSV column `key` among a book's cells.
std::string CsvCell(const BookRecord& record, std::string_view key) {
  const std::vector<std::string_view> headings = host::BookCsvHeadings();
  const std::vector<std::string> cells = host::BookCsvCells(record);
  for (std::size_t k = 0; k < headings.size() && k < cells.size(); ++k) {
    if (headings[k] == key) return cells[k];
  }
  ADD_FAILURE() << "no CSV column " << key;
  return {};
}

// A book from the library carries its source and its title's reading everywhere a book goes; a
// store book says "store", and gets the reading only when the library filled it in.
TEST(LibraryBook, TypedFieldsCarryTheSourceAndTheTitleReading) {
  struct Case {
    const char* name;
    BookSource source;
    std::string titleKana;  // as the record holds it: half-width, Shift-JIS
    const char* sourceWord;
    const char* titleReading;
  };
  const Case cases[] = {
      {"store book", BookSource::kStore, "", "store", ""},
      {"store book with the library's reading", BookSource::kStore, Str("ﾎｼﾜﾀﾘ ﾉ ﾄｼｮｶﾝ"_sj), "store",
       "ホシワタリ ノ トショカン"},
      {"library book", BookSource::kLibrary, Str("ﾎｼﾜﾀﾘ ﾉ ﾄｼｮｶﾝ ﾐﾅﾗｲ ｼｼｮ ﾉ ﾖﾙ"_sj), "library",
       "ホシワタリ ノ トショカン ミナライ シショ ノ ヨル"},
      {"library book without a reading", BookSource::kLibrary, "", "library", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookRecord record;
    record[kIsbn] = "9784861203312";
    record[kTitle] = Str("星渡りの図書館"_sj);
    record[kTitleKana] = c.titleKana;
    record.source = c.source;

    const ordered_json book = host::BookJson(record);
    EXPECT_EQ(book["source"], c.sourceWord);
    EXPECT_EQ(book["titleReading"], c.titleReading);
    EXPECT_EQ(CsvCell(record, "source"), c.sourceWord);
    EXPECT_EQ(CsvCell(record, "titleReading"), c.titleReading);

    // CSL-JSON: the reading as the title's katakana variant, the library as the item's source;
    // neither is written when there is none (a store book's item stays as it was).
    const ordered_json item = host::CslItem(record);
    if (*c.titleReading != '\0') {
      EXPECT_EQ(item["multi"], ordered_json::parse(R"({"_keys": {"title": {"ja-Kana": ")" +
                                                   std::string(c.titleReading) + R"("}}})"));
    } else {
      EXPECT_FALSE(item.contains("multi"));
    }
    if (c.source == BookSource::kLibrary) {
      EXPECT_EQ(item["source"], "国立国会図書館サーチ / NDL Search");
    } else {
      EXPECT_FALSE(item.contains("source"));
    }
  }
}

// What OutcomeOfBatch makes of one code: the plug-in's trace of it and its report's lines.
struct Batch {
  std::vector<std::string> codes;
  std::vector<host::CodeTrace> traces;
  std::string report;
  std::string output;
  host::BatchOutcome Outcome() const { return host::OutcomeOfBatch(codes, traces, report, output); }
};

host::CodeTrace Checked(const std::string& code) {
  host::CodeTrace trace;
  trace.listed = trace.checked = code;
  trace.connectTests = 1;
  trace.searchReachable = true;
  return trace;
}

// A code the store gave no book for and the library could not answer fails, and says it was the
// library, whatever the store did: never a "no hit", and the batch is not complete.
TEST(LibraryBook, ACodeTheLibraryCouldNotAnswerFailsNamingTheLibrary) {
  const std::string code = "9784861203312";
  host::CodeTrace noHit = Checked(code);
  host::CodeTrace storeDown = Checked(code);
  storeDown.searchReachable = false;
  storeDown.unreachable = "http://127.0.0.1:1: connection refused";
  host::CodeTrace productFailed = Checked(code);
  productFailed.connectTests = 2;
  productFailed.productTried = productFailed.productReachable = true;
  productFailed.productCause = "HTTP 404";
  struct Case {
    const char* name;
    host::CodeTrace trace;
    std::string storeLine;  // what the report says of the store, if anything
    const char* cause;
  };
  const Case cases[] = {
      {"no hit in the store", noHit, ReportLine(1, kNoHitCode, {""}), "library: HTTP 503"},
      {"store unreachable", storeDown, "", "library: not well-formed (line 3)"},
      {"product page failed", productFailed, ReportLine(1, kProductPage, {""}), "library: timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Batch batch{{code}, {c.trace}, c.storeLine + ReportLine(1, kLibraryFailed, {c.cause}), ""};
    const host::BatchOutcome outcome = batch.Outcome();
    ASSERT_EQ(outcome.codes.size(), 1u);
    const host::CodeOutcome& o = outcome.codes[0];
    EXPECT_EQ(o.status, host::CodeStatus::kLibraryFailed);
    EXPECT_EQ(host::StatusWord(o.status), "failed");
    const std::string reason = o.Reason();
    EXPECT_NE(reason.find(c.cause), std::string::npos) << reason;
    EXPECT_NE(reason.find("library could not answer"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("no hit"), std::string::npos) << reason;
    EXPECT_FALSE(outcome.Complete());

    const ordered_json rows = ordered_json::parse(host::FormatJson(outcome));
    EXPECT_EQ(rows[0]["status"], "failed");
    EXPECT_EQ(rows[0]["reason"], reason);
    EXPECT_NE(host::FormatCsv(outcome).find(",failed," + reason + ","), std::string::npos);
    EXPECT_NE(host::FormatSummary(outcome).find("not found: " + code + ": " + reason), std::string::npos);
  }

  // Without the library's line a store's no-hit stays what it was.
  const Batch plain{{code}, {noHit}, ReportLine(1, kNoHitCode, {""}), ""};
  EXPECT_EQ(plain.Outcome().codes[0].status, host::CodeStatus::kNoHit);
}

// A book the library gave is found, its record says so, and the summary counts it.
TEST(LibraryBook, ABookFromTheLibraryIsFoundAndCounted) {
  BookRecord library;
  library[kIsbn] = "9784861203312";
  library[kTitle] = Str("星渡りの図書館"_sj);
  library.source = BookSource::kLibrary;
  BookRecord store;
  store[kIsbn] = "9784877359706";
  store[kTitle] = Str("霧の港町"_sj);
  const Batch batch{{library[kIsbn], store[kIsbn]},
                    {Checked(library[kIsbn]), Checked(store[kIsbn])},
                    ReportLine(1, kFoundCode, {""}) + RecordLines(1, library) + ReportLine(2, kFoundCode, {""}) +
                        RecordLines(2, store),
                    ResultLine(library) + "\r\n" + ResultLine(store) + "\r\n"};
  const host::BatchOutcome outcome = batch.Outcome();
  ASSERT_EQ(outcome.records.size(), 2u);
  EXPECT_TRUE(outcome.Complete());
  const ordered_json rows = ordered_json::parse(host::FormatJson(outcome));
  EXPECT_EQ(rows[0]["book"]["source"], "library");
  EXPECT_EQ(rows[1]["book"]["source"], "store");
  EXPECT_EQ(host::FormatSummary(outcome), "found 2 of 2 (1 from the library)\n");

  // With the store's books alone the summary is as it always was.
  const Batch storeOnly{{store[kIsbn]}, {Checked(store[kIsbn])}, ReportLine(1, kFoundCode, {""}) + RecordLines(1, store),
                        ResultLine(store) + "\r\n"};
  EXPECT_EQ(host::FormatSummary(storeOnly.Outcome()), "found 1 of 1\n");
}

// `mardel info` shows the library's use, address and interval; the credit the terms require
// only while the library is on.
TEST(LibraryInfo, CreditsTheLibraryWhileItIsOn) {
  const LibraryUse uses[] = {LibraryUse::kOff, LibraryUse::kFallback, LibraryUse::kReadings, LibraryUse::kBoth};
  for (const LibraryUse use : uses) {
    SCOPED_TRACE(LibraryUseName(use));
    LibrarySetting setting;
    setting.use = use;
    setting.url = "http://alice:S3cret@127.0.0.1:8081";
    setting.minIntervalMs = 1500;
    std::string shown;
    for (const host::LabelledLine& line : host::LibraryInfoLines(setting)) shown += line.label + ": " + line.text + "\n";
    EXPECT_NE(shown.find("Library: " + std::string(LibraryUseName(use)) + "  ("), std::string::npos) << shown;
    EXPECT_NE(shown.find("http://127.0.0.1:8081, 1500 ms between request starts"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("S3cret"), std::string::npos) << shown;
    const bool credited = shown.find("Source: 国立国会図書館サーチ / NDL Search") != std::string::npos &&
                          shown.find("Terms: ") != std::string::npos &&
                          shown.find("CC BY") != std::string::npos;
    const bool anyCredit = shown.find("NDL Search") != std::string::npos || shown.find("Terms") != std::string::npos;
    EXPECT_EQ(credited, use != LibraryUse::kOff) << shown;
    EXPECT_EQ(anyCredit, use != LibraryUse::kOff) << shown;
  }
}

#if defined(TARVO_WITH_SAMPLE_STORE)
// The library's options are checked before anything is looked up: a use that is none of the four
// and an address that will not do end mardel with 2 (the password never shown); good ones are
// taken (the batch then fails on the store at port 1, with 1).
TEST(LibraryOptions, BadValuesAreRefusedWithTwo) {
  struct Case {
    std::string args;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {"lookup --library maybe 9784861203312", 2, "--library: not off, fallback, readings or both: maybe"},
      {"lookup --library '' 9784861203312", 2, "--library"},
      {"lookup --library-url ftp://x 9784861203312", 2, "--library-url ftp://x: scheme other than http or https"},
      {"lookup --library-url 'http://alice:S3cret@' 9784861203312", 2, "--library-url http://: no host"},
      {"lookup --library-url 'http://lib rary' 9784861203312", 2, "--library-url http://lib rary: a space or control"},
      {"doctor --library sometimes 9784861203312", 2, "--library: not off, fallback, readings or both: sometimes"},
      {"doctor --library-url ftp://x 9784861203312", 2, "--library-url ftp://x: scheme other than http or https"},
      {"lookup --store http://127.0.0.1:1 --library fallback --library-url http://127.0.0.1:1 9784861203312", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = RunProgram(TARVO_MARDEL_PATH, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("S3cret"), std::string::npos) << r.err;
  }
}
#endif

}  // namespace
}  // namespace tarvo::test_support
