#include "record/book_record.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sjis/literal.h"

#include "support/text_helpers.h"

namespace tarvo {
namespace {

using test_support::HostReadColumns;
using test_support::Str;

// The columns of a result line, split at the commas outside quotes and unquoted.
std::vector<std::string> Columns(std::string_view line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The line as the driver writes it: the readings made half-width in the record, then the line.
std::string WrittenLine(BookRecord& book) {
  UseHalfWidthReadings(book);
  return ResultLine(book);
}

TEST(ResultLine, EmptyRecordIs67Commas) {
  const BookRecord book;
  EXPECT_EQ(ResultLine(book), std::string(67, ','));
}

TEST(ResultLine, ClearEmptiesEveryFieldButNotTheLeadingInteger) {
  BookRecord book;
  book.Reserved = 7;
  for (int k = 0; k < BookRecord::kFieldCount; ++k) book.Field(k) = "x";
  ClearFields(book);
  for (int k = 0; k < BookRecord::kFieldCount; ++k) EXPECT_EQ(book.Field(k), "") << k;
  EXPECT_EQ(book.Reserved, 7);
}

TEST(ResultLine, EachFieldHasItsOwnColumn) {
  // Field k lands in column k+1 up to 18, k+2 up to 38 and k+3 after that; columns 20 and 41
  // stay empty.
  BookRecord book;
  std::set<const std::string*> distinct;
  for (int k = 0; k < BookRecord::kFieldCount; ++k) {
    distinct.insert(&book.Field(k));
    book.Field(k) = "f" + std::to_string(k);
  }
  EXPECT_EQ(distinct.size(), 66u);
  const std::vector<std::string> columns = Columns(ResultLine(book));
  ASSERT_EQ(columns.size(), 68u);
  for (int k = 0; k < BookRecord::kFieldCount; ++k) {
    const int column = k + (k <= 18 ? 1 : k <= 38 ? 2 : 3);
    EXPECT_EQ(columns[static_cast<std::size_t>(column - 1)], "f" + std::to_string(k)) << "field " << k;
  }
  EXPECT_EQ(columns[19], "");
  EXPECT_EQ(columns[40], "");
}

TEST(ResultLine, NamedFieldsAreInTheirPlaces) {
  BookRecord book;
  struct Named {
    std::string BookRecord::*member;
    int field;
  } named[] = {
      {&BookRecord::ISBN, 0},         {&BookRecord::Title, 1},        {&BookRecord::TitleKana, 2},
      {&BookRecord::Subtitle, 3},     {&BookRecord::Volume, 4},       {&BookRecord::Author1, 5},
      {&BookRecord::Author1Kana, 6},  {&BookRecord::Author2, 7},      {&BookRecord::Author2Kana, 8},
      {&BookRecord::OtherAuthors, 9}, {&BookRecord::CCode, 10},       {&BookRecord::Publisher, 12},
      {&BookRecord::Label, 13},       {&BookRecord::BookSize, 15},    {&BookRecord::PageURL, 16},
      {&BookRecord::Purchase, 19},    {&BookRecord::Price, 20},       {&BookRecord::Tax, 21},
      {&BookRecord::TaxAgain, 23},    {&BookRecord::PubYear, 24},     {&BookRecord::PubMonth, 25},
      {&BookRecord::PubDay, 26},      {&BookRecord::Pages, 34},       {&BookRecord::Description, 35},
      {&BookRecord::ImageURL, 36},    {&BookRecord::ReadState, 44},   {&BookRecord::Author1Note, 63},
  };
  for (const Named& n : named) EXPECT_EQ(&(book.*n.member), &book.Field(n.field)) << n.field;
}

TEST(ResultLine, QuotingAndEscaping) {
  struct Case {
    const char* what;
    std::string_view value;
    std::string_view column;  // as written in the line
  } cases[] = {
      {"plain", "abc", "abc"},
      {"half-width space quotes", "Hello World", "\"Hello World\""},
      {"single space", " ", "\" \""},
      {"quote becomes full-width, space quotes", "say \"hi\"", "\"say ”hi”\""_sj},
      {"quote becomes full-width, unquoted", "a\"b", "a”b"_sj},
      {"comma becomes full-width, unquoted", "1,200", "1，200"_sj},
      {"CR LF becomes $$", "first\r\nsecond", "first$$second"},
      {"paragraphs with a space", "one two\r\nthree", "\"one two$$three\""},
      {"lone LF kept raw and quoted", "a\nb", "\"a\nb\""},
      {"lone CR kept raw and quoted", "a\rb", "\"a\rb\""},
      {"TAB quotes", "a\tb", "\"a\tb\""},
      {"full-width space does not quote", "山田　太郎"_sj, "山田　太郎"_sj},
  };
  for (const Case& c : cases) {
    BookRecord book;
    book.Title = std::string(c.value);
    const std::string line = ResultLine(book);
    const std::string want = "," + std::string(c.column) + std::string(66, ',');
    EXPECT_EQ(line, want) << c.what;
  }
}

TEST(ResultLine, EscapedTextsInShiftJis) {
  BookRecord book;
  book.Title = "“ケース”と\"引用\""_sj;
  book.Price = "1,980";
  book.Description = Str("第一段落。"_sj) + "\r\n" + Str("第二段落。"_sj);
  const std::vector<std::string> columns = Columns(ResultLine(book));
  ASSERT_EQ(columns.size(), 68u);
  EXPECT_EQ(columns[1], "“ケース”と”引用”"_sj);
  EXPECT_EQ(columns[21], "1，980"_sj);
  EXPECT_EQ(columns[36], "第一段落。$$第二段落。"_sj);
}

TEST(EscapeField, ReplacesInOrder) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"\r\n\r\n", "$$$$"},
      {"\n\r", "\n\r"},
      {"\r\r\n", "\r$$"},
      {"\",\"", "”，”"_sj},
      {"$$", "$$"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeField(c.in), c.want) << c.in;
}

TEST(ResultLine, ReadingsAreWrittenHalfWidthAndKeptSo) {
  BookRecord book;
  book.TitleKana = "ユキノフルマチデ"_sj;
  book.Author1Kana = "ヤマダ　ハナコ"_sj;
  book.Author2Kana = "ガッコウ"_sj;
  book.Title = "ユキ"_sj;  // not a reading: stays full-width
  book.Author1 = "ヤマダ"_sj;
  const std::vector<std::string> columns = Columns(WrittenLine(book));
  ASSERT_EQ(columns.size(), 68u);
  EXPECT_EQ(columns[2], "ﾕｷﾉﾌﾙﾏﾁﾃﾞ"_sj);
  EXPECT_EQ(columns[6], "ﾔﾏﾀﾞ ﾊﾅｺ"_sj);
  EXPECT_EQ(columns[8], "ｶﾞｯｺｳ"_sj);
  EXPECT_EQ(columns[1], "ユキ"_sj);
  EXPECT_EQ(columns[5], "ヤマダ"_sj);
  EXPECT_EQ(book.TitleKana, "ﾕｷﾉﾌﾙﾏﾁﾃﾞ"_sj);
  EXPECT_EQ(book.Author1Kana, "ﾔﾏﾀﾞ ﾊﾅｺ"_sj);
  EXPECT_EQ(book.Author2Kana, "ｶﾞｯｺｳ"_sj);
  EXPECT_EQ(book.Title, "ユキ"_sj);
  // The half-width space of the reading makes the column quoted.
  EXPECT_NE(WrittenLine(book).find(std::string("\"") + Str("ﾔﾏﾀﾞ ﾊﾅｺ"_sj) + "\""), std::string::npos);
}

TEST(ResultLine, LongReadingIsCutTo255Bytes) {
  BookRecord book;
  std::string reading;
  for (int k = 0; k < 300; ++k) reading += "ア"_sj;
  book.Author1Kana = reading;
  WrittenLine(book);
  EXPECT_EQ(book.Author1Kana, std::string(255, '\xB1'));
}

TEST(ResultLine, ValueEndingInHalfACharacterLosesIt) {
  // "=" + a lone lead byte, as a garbled settings file can give: the lead byte would pair with
  // the comma after the column for a reader that steps over two-byte characters whole.
  BookRecord book;
  book.Tax = "=\x81";
  book.Publisher = Str("北"_sj) + "\x82";
  const std::string line = ResultLine(book);
  EXPECT_EQ(Columns(line)[22], "=");
  EXPECT_EQ(Columns(line)[12], Str("北"_sj));
  EXPECT_EQ(book.Tax, "=\x81");  // the record keeps what it was given
}

// Bytes that are no whole characters, wherever they came from (a dictionary typed in UTF-8, a
// garbled settings file, a NUL in a file): the line keeps 68 columns for a host that steps over
// two-byte characters, holds no CR LF of its own, and each column holds what the field holds
// without the lone lead bytes and NULs, escaped.
TEST(ResultLine, LoneLeadBytesAndNulsAreLeftOutBeforeTheEscaping) {
  struct Case {
    const char* what;
    std::string BookRecord::*field;
    std::size_t column;  // from 0
    std::string value;
    std::string want;
  } cases[] = {
      {"UTF-8 author entry before its CR LF", &BookRecord::OtherAuthors, 9, "\xE5\xA4\x9F\r\nB", "\xE5\xA4$$B"},
      {"lead byte before a comma", &BookRecord::Label, 13, "L\x81,X", "L" + Str("，"_sj) + "X"},
      {"lead byte before a quote", &BookRecord::Purchase, 20, "\x81\"", Str("”"_sj)},
      {"lead byte at the end", &BookRecord::Tax, 22, "=\x81", "="},
      {"NUL", &BookRecord::Publisher, 12, std::string("P\0Q", 3), "PQ"},
      {"two lead bytes make a character", &BookRecord::Title, 1, "\x81\x81,", "\x81\x81" + Str("，"_sj)},
      {"lone lead byte before a space", &BookRecord::Subtitle, 3, "a\x9F b", "a b"},
      {"valid text is kept", &BookRecord::Publisher, 12, Str("北ポ"_sj), Str("北ポ"_sj)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BookRecord book;
    book.*c.field = c.value;
    book.ISBN = "9784000000000";
    const std::string line = ResultLine(book);
    EXPECT_EQ(line.find("\r\n"), std::string::npos);
    EXPECT_EQ(line.find('\0'), std::string::npos);
    const std::vector<std::string> columns = HostReadColumns(line);
    ASSERT_EQ(columns.size(), 68u);
    EXPECT_EQ(columns[0], "9784000000000");
    EXPECT_EQ(test_support::Hex(columns[c.column]), test_support::Hex(c.want));
    EXPECT_EQ(book.*c.field, c.value);  // the record keeps what it was given
  }
}

TEST(ResultLine, UnnamedFieldsAndInsertedColumnsStayEmptyWhenNamedOnesAreFull) {
  // Filling every named field leaves the never-filled columns empty.
  BookRecord book;
  for (std::string* f : {&book.ISBN, &book.Title, &book.Subtitle, &book.Volume, &book.Author1, &book.Author2,
                         &book.OtherAuthors, &book.CCode, &book.Publisher, &book.Label, &book.BookSize,
                         &book.PageURL, &book.Purchase, &book.Price, &book.Tax, &book.TaxAgain, &book.PubYear,
                         &book.PubMonth, &book.PubDay, &book.Pages, &book.Description, &book.ImageURL,
                         &book.ReadState, &book.Author1Note}) {
    *f = "v";
  }
  const std::vector<std::string> columns = Columns(ResultLine(book));
  ASSERT_EQ(columns.size(), 68u);
  const int emptyFields[] = {2, 6, 8, 11, 14, 17, 18, 22, 27, 28, 29, 30, 31, 32, 33, 37, 38, 39, 40, 41, 42, 43,
                             45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 64, 65};
  std::set<int> emptyColumns = {20, 41};
  for (int k : emptyFields) emptyColumns.insert(k + (k <= 18 ? 1 : k <= 38 ? 2 : 3));
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const bool empty = emptyColumns.count(static_cast<int>(c + 1)) > 0;
    EXPECT_EQ(columns[c].empty(), empty) << "column " << c + 1;
  }
}

TEST(JoinCommaText, QuotesAndDoublesQuotes) {
  std::array<std::string, 68> columns;
  columns[0] = "a\"b";
  columns[1] = "x,y";
  columns[67] = "\x01";
  const std::string line = JoinCommaText(columns);
  EXPECT_EQ(line, "\"a\"\"b\",\"x,y\"" + std::string(65, ',') + ",\"\x01\"");
}

}  // namespace
}  // namespace tarvo
