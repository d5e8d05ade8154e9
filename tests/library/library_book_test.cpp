#include "library/library_book.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dictionaries/dictionaries.h"
#include "library/catalogue.h"
#include "platform/platform.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "support/temp_files.h"
#include "support/text_helpers.h"

namespace tarvo {

// The record's fields.
using columns::kIsbn, columns::kTitle, columns::kTitleKana, columns::kSubtitle, columns::kVolume, columns::kAuthor1,
      columns::kAuthor1Kana, columns::kAuthor2, columns::kAuthor2Kana, columns::kOtherAuthors, columns::kPublisher,
      columns::kLabel, columns::kBookSize, columns::kPageUrl, columns::kPrice, columns::kPubYear, columns::kPubMonth,
      columns::kPubDay, columns::kPages, columns::kImageUrl, columns::kAuthor1Note;
using test_support::Str;

namespace {

std::string Show(std::string_view sjis) { return "\"" + platform::Cp932ToUtf8(sjis) + "\""; }

constexpr std::string_view kCode = "9784861203312";

CatalogueRecord WithIsbns(std::initializer_list<std::string_view> isbns) {
  CatalogueRecord record;
  for (std::string_view isbn : isbns) record.isbns.emplace_back(isbn);
  return record;
}

// The catalogue's example record: a volume of a light novel with an author and an illustrator.
CatalogueRecord SampleRecord() {
  CatalogueRecord r;
  r.link = "https://ndlsearch.ndl.go.jp/books/R100000002-I000000000001";
  r.statement = Str("月城遥 著,七瀬ひなた イラスト,"_sj);
  r.title = Str("星渡りの図書館 : 見習い司書の夜"_sj);
  r.titleReading = Str("ホシワタリ ノ トショカン : ミナライ シショ ノ ヨル"_sj);
  r.volume = "3";
  r.creators = {{Str("月城, 遥, 1985-"_sj), Str("ツキシロ, ハルカ"_sj)}, {Str("七瀬, ひなた"_sj), Str("ナナセ, ヒナタ"_sj)}};
  r.seriesTitle = Str("北斗NOVELS"_sj);
  r.publisher = Str("北斗書房"_sj);
  r.issued = "2024.5";
  r.price = Str("1400円"_sj);
  r.extent = "320p ; 19cm";
  r.isbns = {"978-4-86120-331-2"};
  return r;
}

// A data folder with an author dictionary of the given lines, and the dictionaries loaded from it.
class LibraryBookTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dictionaries_.LoadAuthors(dir_.AsDataDir()).ok()); }

  void UseAuthors(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) text.append(line).append("\r\n");
    test_support::WriteFile(dir_.path() / "AuthDB.dat", text);
    ASSERT_TRUE(dictionaries_.LoadAuthors(dir_.AsDataDir()).ok());
  }

  test_support::TempDir dir_;
  Dictionaries dictionaries_;
};

// Hyphens and spaces left out, an ISBN-10 and its ISBN-13 are one number; the check digit of an
// ISBN-10 is not compared, so "X" and a wrong one count as the number before them.
TEST(RecordCarriesIsbn, ComparesTheNumberWhateverItsForm) {
  struct Case {
    const char* name;
    std::vector<std::string> isbns;
    std::string_view code;
    bool want;
  } cases[] = {
      {"the same ISBN-13 with hyphens", {"978-4-86120-331-2"}, kCode, true},
      {"ISBN-10 in the record", {"4-86120-331-7"}, kCode, true},
      {"ISBN-10 asked", {"978-4-86120-331-2"}, "4861203317", true},
      {"spaces and a prefix", {"ISBN 978 4 86120 331 2"}, kCode, true},
      {"check character X", {"4-01-000021-X"}, "9784010000212", true},
      {"lower-case x asked", {"9784010000212"}, "401000021x", true},
      {"ISBN-10 with a wrong check digit", {"4-86120-331-0"}, kCode, true},
      {"the second ISBN of the record", {"978-4-01-000021-2", "978-4-86120-331-2"}, kCode, true},
      {"another book", {"978-4-86120-332-9"}, kCode, false},
      {"979 has no ISBN-10", {"979-4-86120-331-2"}, "4861203317", false},
      {"no ISBN in the record", {}, kCode, false},
      {"no code", {"978-4-86120-331-2"}, "", false},
  };
  for (const Case& c : cases) {
    CatalogueRecord record;
    record.isbns = c.isbns;
    EXPECT_EQ(RecordCarriesIsbn(record, c.code), c.want) << c.name;
  }
}

TEST(ChooseRecord, TheFirstThatCarriesTheCodeElseTheFirst) {
  EXPECT_EQ(ChooseRecord({}, kCode), nullptr);
  const std::vector<CatalogueRecord> records = {WithIsbns({"978-4-01-000021-2"}), WithIsbns({"4-86120-331-7"}),
                                                WithIsbns({"978-4-86120-331-2"})};
  EXPECT_EQ(ChooseRecord(records, kCode), &records[1]);
  EXPECT_EQ(ChooseRecord(records, "9784000000000"), &records[0]);
}

TEST_F(LibraryBookTest, AFullRecordFillsTheBookAsAStoreBook) {
  BookRecord book;
  book[kIsbn] = Str(kCode);
  book[kPublisher] = Str("北斗書房（辞書）"_sj);  // the publisher dictionary's, before the lookup
  book[kImageUrl] = "http://left.over/cover.jpg";
  FillBookFromRecord(SampleRecord(), dictionaries_, book);

  BookRecord want;
  want.source = BookSource::kLibrary;
  want[kIsbn] = Str(kCode);
  want[kTitle] = Str("星渡りの図書館"_sj);
  want[kSubtitle] = Str("見習い司書の夜"_sj);
  want[kTitleKana] = Str("ホシワタリ ノ トショカン"_sj);
  want[kVolume] = "3";
  want[kAuthor1] = Str("月城遥"_sj);
  want[kAuthor1Kana] = Str("ツキシロ ハルカ"_sj);
  want[kAuthor2] = Str("七瀬ひなた"_sj);
  want[kAuthor2Kana] = Str("ナナセ ヒナタ"_sj);
  want.Roles = {{kAuthor1, Str("月城遥"_sj), ""}, {kAuthor2, Str("七瀬ひなた"_sj), Str("イラスト"_sj)}};
  want[kPublisher] = Str("北斗書房"_sj);  // the record's, as a product page's publisher
  want[kLabel] = Str("北斗NOVELS"_sj);
  want[kPubYear] = "2024";
  want[kPubMonth] = "05";
  want[kPrice] = "1400";
  want[kPages] = "320";
  want[kBookSize] = "19cm";
  want[kPageUrl] = "https://ndlsearch.ndl.go.jp/books/R100000002-I000000000001";
  for (std::size_t f = 0; f < book.fields.size(); ++f) {
    EXPECT_EQ(book.fields[f], want.fields[f]) << "field " << f << " " << Show(book.fields[f]);
  }
  EXPECT_EQ(book, want);
}

TEST_F(LibraryBookTest, RecordNotationsBecomeTheStoresForms) {
  struct Case {
    std::string CatalogueRecord::*in;
    std::string_view value;
    columns::Field field;
    std::string_view want;
  } cases[] = {
      // The title up to its first spaced colon, either width; a colon inside a word stays.
      {&CatalogueRecord::title, "星渡り ： 見習い"_sj, kTitle, "星渡り"_sj},
      {&CatalogueRecord::title, "星渡り　：　見習い"_sj, kSubtitle, "見習い"_sj},
      {&CatalogueRecord::title, "星渡り : 見習い : 夜"_sj, kSubtitle, "見習い : 夜"_sj},
      {&CatalogueRecord::title, "Re：星渡り"_sj, kTitle, "Re：星渡り"_sj},
      {&CatalogueRecord::title, "Re：星渡り"_sj, kSubtitle, ""},
      // The volume forms of a store title.
      {&CatalogueRecord::volume, "第3巻"_sj, kVolume, "3"},
      {&CatalogueRecord::volume, "３"_sj, kVolume, "3"},
      {&CatalogueRecord::volume, "上"_sj, kVolume, "上"_sj},
      {&CatalogueRecord::volume, "vol.12", kVolume, "12"},
      {&CatalogueRecord::volume, "2 (特装版)"_sj, kVolume, "2"},
      {&CatalogueRecord::volume, "第1部"_sj, kVolume, "1"},
      {&CatalogueRecord::volume, "新装版"_sj, kVolume, ""},
      // The date into year, month and day.
      {&CatalogueRecord::issued, "2024", kPubYear, "2024"},
      {&CatalogueRecord::issued, "2024", kPubMonth, ""},
      {&CatalogueRecord::issued, "2024.5.10", kPubMonth, "05"},
      {&CatalogueRecord::issued, "2024.5.10", kPubDay, "10"},
      {&CatalogueRecord::issued, "2024-05", kPubMonth, "05"},
      {&CatalogueRecord::issued, "[2024]", kPubYear, "2024"},
      // The price's digits.
      {&CatalogueRecord::price, "1,400円"_sj, kPrice, "1400"},
      {&CatalogueRecord::price, "本体1400円+税"_sj, kPrice, "1400"},
      {&CatalogueRecord::price, "1400円 (税込1540円)"_sj, kPrice, "1400"},
      {&CatalogueRecord::price, "価格不明"_sj, kPrice, "999"},  // the barcode's price stays
      // Pages before "p", the size after " ; ".
      {&CatalogueRecord::extent, "xii, 256p ; 21cm", kPages, "256"},
      {&CatalogueRecord::extent, "[8], 320p ; 15cm", kPages, "320"},
      {&CatalogueRecord::extent, "[320]p", kPages, "320"},
      {&CatalogueRecord::extent, "1冊 ; 19cm"_sj, kPages, ""},
      {&CatalogueRecord::extent, "1冊 ; １９ｃｍ"_sj, kBookSize, "19cm"},
      {&CatalogueRecord::extent, "64p ; 26cm + CD1枚"_sj, kBookSize, "26cm"},
      {&CatalogueRecord::extent, "320p", kBookSize, ""},
      // The label without the number in the series; the publisher without spaces.
      {&CatalogueRecord::seriesTitle, "北斗文庫 ; ほ-1-3"_sj, kLabel, "北斗文庫"_sj},
      {&CatalogueRecord::publisher, "北斗 書房"_sj, kPublisher, "北斗書房"_sj},
  };
  for (const Case& c : cases) {
    CatalogueRecord record;
    record.*c.in = Str(c.value);
    BookRecord book;
    book[kPrice] = "999";
    FillBookFromRecord(record, dictionaries_, book);
    EXPECT_EQ(book[c.field], c.want) << Show(c.value) << " field " << c.field << " gave " << Show(book[c.field]);
  }
}

TEST_F(LibraryBookTest, CreatorsLoseTheirLifeDatesAndCommas) {
  struct Case {
    std::string_view creator, reading;
    std::string_view name, kana;
  } cases[] = {
      {"月城, 遥, 1985-"_sj, "ツキシロ, ハルカ"_sj, "月城遥"_sj, "ツキシロ ハルカ"_sj},
      {"月城, 遥, 1955-2009"_sj, "", "月城遥"_sj, ""},
      {"月城, 遥, １９５５－"_sj, "", "月城遥"_sj, ""},
      {"月城, 遥, 1900?-1950"_sj, "", "月城遥"_sj, ""},
      {"月城,遥"_sj, "ツキシロ,ハルカ"_sj, "月城遥"_sj, "ツキシロハルカ"_sj},
      {"月城，　遥"_sj, "", "月城遥"_sj, ""},
      {"七瀬ひなた"_sj, "ナナセ ヒナタ"_sj, "七瀬ひなた"_sj, "ナナセ ヒナタ"_sj},
      {"北斗書房編集部, 2020-"_sj, "", "北斗書房編集部"_sj, ""},
      {"1985-", "", "", ""},  // dates alone name nobody
  };
  for (const Case& c : cases) {
    CatalogueRecord record;
    record.creators = {{Str(c.creator), Str(c.reading)}};
    BookRecord book;
    FillBookFromRecord(record, dictionaries_, book);
    EXPECT_EQ(book[kAuthor1], c.name) << Show(c.creator) << " gave " << Show(book[kAuthor1]);
    EXPECT_EQ(book[kAuthor1Kana], c.kana) << Show(c.creator) << " gave " << Show(book[kAuthor1Kana]);
  }
}

// The role word after a name in the statement, through the store's table of role words: its
// words, and the labels the host's columns keep.
TEST_F(LibraryBookTest, RolesComeFromTheStatement) {
  struct Case {
    const char* name;
    std::string_view statement;
    std::string_view creators[3];
    std::string_view author1, author2, others;
    std::string_view roles[3];
  } cases[] = {
      {"author and illustrator", "月城遥 著,七瀬ひなた イラスト,"_sj, {"月城, 遥"_sj, "七瀬, ひなた"_sj},
       "月城遥"_sj, "七瀬ひなた"_sj, "", {"", "イラスト"_sj}},
      {"a labelled role", "J.K.ローリング 作,松岡佑子 訳,"_sj, {"J.K.ローリング"_sj, "松岡, 佑子, 1943-"_sj},
       "J.K.ローリング"_sj, "松岡佑子 [訳]"_sj, "", {"作"_sj, "訳"_sj}},
      {"a third name", "月城遥 原作,七瀬ひなた 漫画,日向夏彦 監修"_sj, {"月城, 遥"_sj, "七瀬ひなた"_sj, "日向, 夏彦"_sj},
       "月城遥"_sj, "七瀬ひなた"_sj, "日向夏彦 [監修]"_sj, {"原作"_sj, "漫画"_sj, "監修"_sj}},
      {"a word the store writes after a colon", "月城遥 編集"_sj, {"月城, 遥"_sj}, "月城遥 [編集]"_sj, "", "", {"編集"_sj}},
      {"a supplied role in brackets", "月城遥 [著]"_sj, {"月城, 遥"_sj}, "月城遥"_sj, "", "", {""}},
      {"one role for two names", "月城遥・七瀬ひなた 絵"_sj, {"月城遥"_sj, "七瀬ひなた"_sj},
       "月城遥"_sj, "七瀬ひなた"_sj, "", {"絵"_sj, "絵"_sj}},
      {"a name with spaces", "月城 遥 原作,七瀬 ひなた"_sj, {"月城, 遥"_sj, "七瀬, ひなた"_sj},
       "月城遥"_sj, "七瀬ひなた"_sj, "", {"原作"_sj, ""}},
      {"a word the store does not know", "月城遥 写真"_sj, {"月城, 遥"_sj}, "月城遥"_sj, "", "", {""}},
      {"a statement naming others", "八雲千尋 訳"_sj, {"月城, 遥"_sj}, "月城遥"_sj, "", "", {""}},
      {"no statement", "", {"月城, 遥"_sj}, "月城遥"_sj, "", "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueRecord record;
    record.statement = Str(c.statement);
    for (std::string_view creator : c.creators) {
      if (!creator.empty()) record.creators.push_back({Str(creator), ""});
    }
    BookRecord book;
    FillBookFromRecord(record, dictionaries_, book);
    EXPECT_EQ(book[kAuthor1], c.author1) << Show(book[kAuthor1]);
    EXPECT_EQ(book[kAuthor2], c.author2) << Show(book[kAuthor2]);
    EXPECT_EQ(book[kOtherAuthors], c.others) << Show(book[kOtherAuthors]);
    ASSERT_EQ(book.Roles.size(), record.creators.size());
    for (std::size_t k = 0; k < book.Roles.size(); ++k) {
      EXPECT_EQ(book.Roles[k].role, c.roles[k]) << k << " " << Show(book.Roles[k].role);
    }
  }
}

TEST_F(LibraryBookTest, TheDictionarysNameAndReadingBeatTheRecords) {
  UseAuthors({"|月城遥|月城 遥|ﾂｷｼﾛ ﾊﾙｶ|作家|"_sj, "|七瀬ひなた|七瀬ひなた||絵師|"_sj});
  BookRecord book;
  FillBookFromRecord(SampleRecord(), dictionaries_, book);
  EXPECT_EQ(book[kAuthor1], "月城 遥"_sj) << Show(book[kAuthor1]);
  EXPECT_EQ(book[kAuthor1Kana], "ﾂｷｼﾛ ﾊﾙｶ"_sj) << Show(book[kAuthor1Kana]);
  EXPECT_EQ(book[kAuthor1Note], "作家"_sj);
  // An entry without a reading leaves the record's.
  EXPECT_EQ(book[kAuthor2], "七瀬ひなた"_sj);
  EXPECT_EQ(book[kAuthor2Kana], "ナナセ ヒナタ"_sj) << Show(book[kAuthor2Kana]);
}

TEST_F(LibraryBookTest, ReadingsFillOnlyEmptyReadingColumns) {
  UseAuthors({"|日向夏彦|Natsuhiko Hinata||x|"_sj});
  CatalogueRecord record = SampleRecord();
  record.creators.push_back({Str("水無瀬, 透"_sj), Str("ミナセ, トオル"_sj)});
  record.creators.push_back({Str("日向, 夏彦, 1970-"_sj), Str("ヒナタ, ナツヒコ"_sj)});

  struct Case {
    const char* name;
    std::string_view author1, kana1, author2, kana2, titleKana, code;
    std::string_view wantKana1, wantKana2, wantTitleKana;
  } cases[] = {
      {"both empty, names with spaces", "月城 遥"_sj, "", "七瀬　ひなた"_sj, "", "", kCode,
       "ツキシロ ハルカ"_sj, "ナナセ ヒナタ"_sj, "ホシワタリ ノ トショカン"_sj},
      {"readings the store gave stay", "月城遥"_sj, "ﾂｷｼﾛ"_sj, "七瀬ひなた"_sj, "ﾅﾅｾ"_sj, "ﾎｼ"_sj, kCode,
       "ﾂｷｼﾛ"_sj, "ﾅﾅｾ"_sj, "ﾎｼ"_sj},
      {"a record of another code gives no title reading", "月城遥"_sj, "", "", "", "", "9784010000212",
       "ツキシロ ハルカ"_sj, "", ""},
      {"names the record does not hold", "八雲千尋"_sj, "", "月城"_sj, "", "", kCode, "", "", "ホシワタリ ノ トショカン"_sj},
      {"a labelled name", "月城遥"_sj, "", "水無瀬透 [翻訳]"_sj, "", "", kCode,
       "ツキシロ ハルカ"_sj, "ミナセ トオル"_sj, "ホシワタリ ノ トショカン"_sj},
      {"a name as the dictionary spells it", "Natsuhiko Hinata", "", "", "", "", kCode,
       "ヒナタ ナツヒコ"_sj, "", "ホシワタリ ノ トショカン"_sj},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookRecord book;
    for (std::size_t f = 0; f < book.fields.size(); ++f) book.fields[f] = "store " + std::to_string(f);
    book[kAuthor1] = Str(c.author1);
    book[kAuthor1Kana] = Str(c.kana1);
    book[kAuthor2] = Str(c.author2);
    book[kAuthor2Kana] = Str(c.kana2);
    book[kTitleKana] = Str(c.titleKana);
    book.Roles = {{kAuthor1, Str(c.author1), ""}};
    BookRecord want = book;
    want[kAuthor1Kana] = Str(c.wantKana1);
    want[kAuthor2Kana] = Str(c.wantKana2);
    want[kTitleKana] = Str(c.wantTitleKana);

    FillReadingsFromRecord(record, c.code, dictionaries_, book);
    EXPECT_EQ(book[kAuthor1Kana], c.wantKana1) << Show(book[kAuthor1Kana]);
    EXPECT_EQ(book[kAuthor2Kana], c.wantKana2) << Show(book[kAuthor2Kana]);
    EXPECT_EQ(book[kTitleKana], c.wantTitleKana) << Show(book[kTitleKana]);
    EXPECT_EQ(book, want);  // nothing else
  }
}

TEST_F(LibraryBookTest, ARecordWithOnlyATitleLeavesTheRestAsItWas) {
  CatalogueRecord record;
  record.title = Str("星渡りの図書館"_sj);
  BookRecord book;
  book[kIsbn] = Str(kCode);
  book[kPublisher] = Str("北斗書房"_sj);
  book[kPrice] = "1400";
  BookRecord want = book;
  want[kTitle] = Str("星渡りの図書館"_sj);
  want.source = BookSource::kLibrary;
  FillBookFromRecord(record, dictionaries_, book);
  EXPECT_EQ(book, want);
  EXPECT_TRUE(book.Roles.empty());
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// A hostile answer's record: a great many creators, none of them in a statement of a great many
// entries. The first creators still become the book's authors with the statement's roles, and the
// work stays linear in the record (a search of the whole statement for each creator, or of the
// whole rest of it for each entry, would not end within the test's time limit).
TEST_F(LibraryBookTest, AHugeRecordIsReadInTimeLinearInIt) {
  CatalogueRecord record;
  record.title = Str("星渡りの図書館"_sj);
  record.statement = Str("月城遥 著,七瀬ひなた イラスト,"_sj);
  record.creators = {{Str("月城, 遥"_sj), ""}, {Str("七瀬, ひなた"_sj), ""}};
  for (int k = 0; k < 300000; ++k) {
    record.statement += "x" + std::to_string(k) + " y,";
    record.creators.push_back({"z" + std::to_string(k), ""});
  }
  BookRecord book;
  FillBookFromRecord(record, dictionaries_, book);
  EXPECT_EQ(book[columns::kAuthor1], Str("月城遥"_sj));
  EXPECT_EQ(book[columns::kAuthor2], Str("七瀬ひなた"_sj));
  ASSERT_GE(book.Roles.size(), 2u);
  EXPECT_EQ(book.Roles[1].role, Str("イラスト"_sj));
}

}  // namespace
}  // namespace tarvo
