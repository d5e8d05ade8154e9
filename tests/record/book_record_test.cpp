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

// The record's fields.
using columns::kIsbn, columns::kTitle, columns::kTitleKana, columns::kSubtitle, columns::kVolume, columns::kAuthor1,
      columns::kAuthor1Kana, columns::kAuthor2, columns::kAuthor2Kana, columns::kOtherAuthors, columns::kCCode,
      columns::kPublisher, columns::kLabel, columns::kBookSize, columns::kPageUrl, columns::kPurchase,
      columns::kPrice, columns::kTax, columns::kTaxAgain, columns::kPubYear, columns::kPubMonth, columns::kPubDay,
      columns::kPages, columns::kDescription, columns::kImageUrl, columns::kReadState, columns::kAuthor1Note;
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
  for (std::string& field : book.fields) field = "x";
  ClearFields(book);
  for (const std::string& field : book.fields) EXPECT_EQ(field, "");
  EXPECT_EQ(book.Reserved, 7);
}

TEST(ResultLine, EachFieldHasItsOwnColumn) {
  // Field k lands in column k+1 up to 18, k+2 up to 38 and k+3 after that; columns 20 and 41
  // stay empty.
  BookRecord book;
  for (std::size_t k = 0; k < book.fields.size(); ++k) book.fields[k] = "f" + std::to_string(k);
  const std::vector<std::string> columns = Columns(ResultLine(book));
  ASSERT_EQ(columns.size(), columns::kColumnCount);
  for (int k = 0; k < columns::kFieldCount; ++k) {
    const int column = k + (k <= 18 ? 1 : k <= 38 ? 2 : 3);
    EXPECT_EQ(columns[static_cast<std::size_t>(column - 1)], "f" + std::to_string(k)) << "field " << k;
  }
  EXPECT_EQ(columns[19], "");
  EXPECT_EQ(columns[40], "");
}

// The host's contract: the fields it names, and where.
TEST(ResultLine, NamedFieldsAreInTheirPlaces) {
  const std::pair<std::string_view, int> named[] = {
      {"ISBN", 0},          {"Title", 1},       {"TitleKana", 2},  {"Subtitle", 3},     {"Volume", 4},
      {"Author1", 5},       {"Author1Kana", 6}, {"Author2", 7},    {"Author2Kana", 8},  {"OtherAuthors", 9},
      {"CCode", 10},        {"Publisher", 12},  {"Label", 13},     {"BookSize", 15},    {"PageURL", 16},
      {"Purchase", 19},     {"Price", 20},      {"Tax", 21},       {"TaxAgain", 23},    {"PubYear", 24},
      {"PubMonth", 25},     {"PubDay", 26},     {"Pages", 34},     {"Description", 35}, {"ImageURL", 36},
      {"ReadState", 44},    {"Author1Note", 63},
  };
  ASSERT_EQ(std::size(named), std::size(columns::kNamedFields));
  for (std::size_t k = 0; k < std::size(named); ++k) {
    EXPECT_EQ(columns::kNamedFields[k].name, named[k].first);
    EXPECT_EQ(static_cast<int>(columns::kNamedFields[k].field), named[k].second) << named[k].first;
  }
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
    book[kTitle] = std::string(c.value);
    const std::string line = ResultLine(book);
    const std::string want = "," + std::string(c.column) + std::string(66, ',');
    EXPECT_EQ(line, want) << c.what;
  }
}

TEST(ResultLine, EscapedTextsInShiftJis) {
  BookRecord book;
  book[kTitle] = "“ケース”と\"引用\""_sj;
  book[kPrice] = "1,980";
  book[kDescription] = Str("第一段落。"_sj) + "\r\n" + Str("第二段落。"_sj);
  const std::vector<std::string> columns = Columns(ResultLine(book));
  ASSERT_EQ(columns.size(), columns::kColumnCount);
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
  book[kTitleKana] = "ユキノフルマチデ"_sj;
  book[kAuthor1Kana] = "ヤマダ　ハナコ"_sj;
  book[kAuthor2Kana] = "ガッコウ"_sj;
  book[kTitle] = "ユキ"_sj;  // not a reading: stays full-width
  book[kAuthor1] = "ヤマダ"_sj;
  const std::vector<std::string> columns = Columns(WrittenLine(book));
  ASSERT_EQ(columns.size(), columns::kColumnCount);
  EXPECT_EQ(columns[2], "ﾕｷﾉﾌﾙﾏﾁﾃﾞ"_sj);
  EXPECT_EQ(columns[6], "ﾔﾏﾀﾞ ﾊﾅｺ"_sj);
  EXPECT_EQ(columns[8], "ｶﾞｯｺｳ"_sj);
  EXPECT_EQ(columns[1], "ユキ"_sj);
  EXPECT_EQ(columns[5], "ヤマダ"_sj);
  EXPECT_EQ(book[kTitleKana], "ﾕｷﾉﾌﾙﾏﾁﾃﾞ"_sj);
  EXPECT_EQ(book[kAuthor1Kana], "ﾔﾏﾀﾞ ﾊﾅｺ"_sj);
  EXPECT_EQ(book[kAuthor2Kana], "ｶﾞｯｺｳ"_sj);
  EXPECT_EQ(book[kTitle], "ユキ"_sj);
  // The half-width space of the reading makes the column quoted.
  EXPECT_NE(WrittenLine(book).find(std::string("\"") + Str("ﾔﾏﾀﾞ ﾊﾅｺ"_sj) + "\""), std::string::npos);
}

TEST(ResultLine, LongReadingIsCutTo255Bytes) {
  BookRecord book;
  std::string reading;
  for (int k = 0; k < 300; ++k) reading += "ア"_sj;
  book[kAuthor1Kana] = reading;
  WrittenLine(book);
  EXPECT_EQ(book[kAuthor1Kana], std::string(255, '\xB1'));
}

TEST(ResultLine, ValueEndingInHalfACharacterLosesIt) {
  // "=" + a lone lead byte, as a garbled settings file can give: the lead byte would pair with
  // the comma after the column for a reader that steps over two-byte characters whole.
  BookRecord book;
  book[kTax] = "=\x81";
  book[kPublisher] = Str("北"_sj) + "\x82";
  const std::string line = ResultLine(book);
  EXPECT_EQ(Columns(line)[22], "=");
  EXPECT_EQ(Columns(line)[12], Str("北"_sj));
  EXPECT_EQ(book[kTax], "=\x81");  // the record keeps what it was given
}

// Bytes that are no whole characters, wherever they came from (a dictionary typed in UTF-8, a
// garbled settings file, a NUL in a file): the line keeps all its columns for a host that steps over
// two-byte characters, holds no CR LF of its own, and each column holds what the field holds
// without the lone lead bytes and NULs, escaped.
TEST(ResultLine, LoneLeadBytesAndNulsAreLeftOutBeforeTheEscaping) {
  struct Case {
    const char* what;
    columns::Field field;
    std::size_t column;  // from 0
    std::string value;
    std::string want;
  } cases[] = {
      {"UTF-8 author entry before its CR LF", kOtherAuthors, 9, "\xE5\xA4\x9F\r\nB", "\xE5\xA4$$B"},
      {"lead byte before a comma", kLabel, 13, "L\x81,X", "L" + Str("，"_sj) + "X"},
      {"lead byte before a quote", kPurchase, 20, "\x81\"", Str("”"_sj)},
      {"lead byte at the end", kTax, 22, "=\x81", "="},
      {"NUL", kPublisher, 12, std::string("P\0Q", 3), "PQ"},
      {"two lead bytes make a character", kTitle, 1, "\x81\x81,", "\x81\x81" + Str("，"_sj)},
      {"lone lead byte before a space", kSubtitle, 3, "a\x9F b", "a b"},
      {"valid text is kept", kPublisher, 12, Str("北ポ"_sj), Str("北ポ"_sj)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BookRecord book;
    book[c.field] = c.value;
    book[kIsbn] = "9784000000000";
    const std::string line = ResultLine(book);
    EXPECT_EQ(line.find("\r\n"), std::string::npos);
    EXPECT_EQ(line.find('\0'), std::string::npos);
    const std::vector<std::string> columns = HostReadColumns(line);
    ASSERT_EQ(columns.size(), columns::kColumnCount);
    EXPECT_EQ(columns[0], "9784000000000");
    EXPECT_EQ(test_support::Hex(columns[c.column]), test_support::Hex(c.want));
    EXPECT_EQ(book[c.field], c.value);  // the record keeps what it was given
  }
}

TEST(ResultLine, UnnamedFieldsAndInsertedColumnsStayEmptyWhenNamedOnesAreFull) {
  // Filling every named field leaves the never-filled columns empty.
  BookRecord book;
  for (const columns::Field f : {kIsbn, kTitle, kSubtitle, kVolume, kAuthor1, kAuthor2, kOtherAuthors, kCCode, kPublisher,
                                 kLabel, kBookSize, kPageUrl, kPurchase, kPrice, kTax, kTaxAgain, kPubYear, kPubMonth,
                                 kPubDay, kPages, kDescription, kImageUrl, kReadState, kAuthor1Note}) {
    book[f] = "v";
  }
  const std::vector<std::string> columns = Columns(ResultLine(book));
  ASSERT_EQ(columns.size(), columns::kColumnCount);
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
  std::array<std::string, columns::kColumnCount> columns;
  columns[0] = "a\"b";
  columns[1] = "x,y";
  columns[67] = "\x01";
  const std::string line = JoinCommaText(columns);
  EXPECT_EQ(line, "\"a\"\"b\",\"x,y\"" + std::string(65, ',') + ",\"\x01\"");
}

}  // namespace
}  // namespace tarvo
