// The lookup report: its texts hold any bytes and read back byte for byte, a found book's record
// comes back whole, and a line the plug-in does not write is refused, saying which.
#include <gtest/gtest.h>

#include <string>

#include "record/lookup_report.h"
#include "sjis/literal.h"
#include "support/text_helpers.h"

namespace tarvo {
namespace {

using test_support::Hex;
using test_support::Str;

TEST(ReportText, EveryByteReadsBackAndNoTextHoldsATabOrALineEnd) {
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  const std::string texts[] = {
      every,
      "",
      "%",
      "%41",                                      // a '%' that is no escape of ours
      Str("ソ表\t能\r\n"_sj),                      // trail bytes 0x5C and 0x7C, a tab, CR LF
      "\x81\t\x81\r\x81\n",                       // lone lead bytes before a tab, CR and LF
      std::string("a\0b", 3),
  };
  for (const std::string& bytes : texts) {
    SCOPED_TRACE(Hex(bytes));
    const std::string text = ReportText(bytes);
    EXPECT_EQ(text.find_first_of(std::string("\t\r\n\0", 4)), std::string::npos);
    std::string back;
    ASSERT_TRUE(FromReportText(text, back));
    EXPECT_EQ(Hex(back), Hex(bytes));
  }
  EXPECT_EQ(ReportText(std::string("a\tb%c\r\n\0", 8)), "a%09b%25c%0D%0A%00");
}

TEST(ReportText, TextsTheReportDoesNotWriteAreRefused) {
  for (const char* text : {"%", "%4", "%0g", "%0d", "%41", "%%", "a\tb", "a\rb"}) {
    SCOPED_TRACE(text);
    std::string bytes;
    EXPECT_FALSE(FromReportText(text, bytes));
  }
}

TEST(LookupReport, AFoundBooksRecordComesBackWhole) {
  BookRecord record;
  record[columns::kIsbn] = "9784861203312";
  record[columns::kTitle] = Str("霧の港町\t第%1部"_sj);
  record[columns::kOtherAuthors] = Str("八雲千尋\r\n水無瀬透 [翻訳]"_sj);
  record[columns::kDescription] = std::string("\x81\r\n\0lone bytes", 14);
  record[columns::kPrivateField17] = "17";
  record.fields[65] = "last";
  record.Roles = {{columns::kAuthor1, "", Str("イラスト"_sj)},
                  {columns::kOtherAuthors, Str("八雲千尋"_sj), Str("原作"_sj)},
                  {columns::kOtherAuthors, Str("水無瀬透 [翻訳]"_sj), Str("翻訳"_sj)}};
  const std::string text = ReportLine(2, kFoundCode, {""}) + RecordLines(2, record) +
                           ReportLine(1, kSearchPage, {Str("接続\tできません\r\n"_sj)}) +
                           ReportLine(3, kFoundCode, {""}) + ReportLine(3, kCachedCode, {""}) +
                           ReportLine(4, kNoTitleCode, {""}) + ReportLine(5, kStoppedCode, {""}) +
                           ReportLine(0, kResultNotWritten, {"denied"});
  const LookupReport report = ParseLookupReport(text, 5);
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.found, (std::vector<std::size_t>{2, 3}));
  ASSERT_EQ(report.records.size(), 2u);
  EXPECT_EQ(report.records[0], record);
  EXPECT_EQ(report.records[1], BookRecord());
  ASSERT_EQ(report.outcomes.size(), 2u);
  EXPECT_EQ(report.outcomes[0].position, 1u);
  EXPECT_EQ(report.outcomes[0].what, kSearchPage);
  EXPECT_EQ(report.outcomes[0].text, Str("接続\tできません\r\n"_sj));
  EXPECT_EQ(report.outcomes[1].what, kNoTitleCode);
  EXPECT_EQ(report.cached, (std::vector<std::size_t>{3}));
  EXPECT_EQ(report.stopped, 5u);
  EXPECT_TRUE(report.resultNotWritten);
  EXPECT_EQ(ParseLookupReport("", 5).error, "");
}

TEST(LookupReport, LinesThePlugInDoesNotWriteAreRefused) {
  const std::string found = "1\tfound\t\r\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"1\tfound\t", "line 1: no CR LF at its end"},
      {"1\tfound\r\n", "line 1: fewer than three parts"},
      {"6\tfound\t\r\n", "line 1: no position in the list of 5 codes"},
      {"+1\tfound\t\r\n", "line 1: no position in the list of 5 codes"},
      {"0\tfound\t\r\n", "line 1: position 0 for something other than the result file"},
      {"1\tfond\t\r\n", "line 1: an unknown word"},
      {"1\tfound\tx\ty\r\n", "line 1: \"found\" with other than three parts"},
      {"1\tsearch\t%0\r\n", "line 1: a text that is not written as the report writes it"},
      {found + found, "line 2: position 1 found twice"},
      {"1\tfield\t1\tx\r\n", "line 1: a record line that follows no found line of its position"},
      {found + "2\tfield\t1\tx\r\n", "line 2: a record line that follows no found line of its position"},
      {found + "1\tfield\t66\tx\r\n", "line 2: no field number"},
      {found + "1\tfield\t01x\tx\r\n", "line 2: no field number"},
      {found + "1\tfield\t01\tx\r\n", "line 2: no field number"},
      {found + "1\tfield\t1\tx\r\n1\tfield\t1\ty\r\n", "line 3: field 1 given twice"},
      {found + "1\tfield\t1\tx\ty\r\n", "line 2: a field line of other than four parts"},
      {found + "1\trole\t5\tname\r\n", "line 2: a role line of other than five parts"},
      {found + "1\trole\t1\tname\tword\r\n", "line 2: a role of field 1, which holds no names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLookupReport(c.text, 5).error, c.error);
  }
}

}  // namespace
}  // namespace tarvo
