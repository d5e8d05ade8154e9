// The typed book, the host's columns by name and the CSL-JSON item, read from result lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/book_fields.h"
#include "host/csl_json.h"
#include "host/report.h"
#include "platform/platform.h"
#include "sjis/literal.h"

namespace tarvo::test_support {
namespace {

using nlohmann::ordered_json;

// A result line of 68 Shift-JIS columns with the given fields set (by name).
std::vector<std::string> Row(std::initializer_list<std::pair<const char*, std::string_view>> fields) {
  std::vector<std::string> row(host::kResultColumns);
  for (const auto& [name, value] : fields) {
    for (const host::NamedField& f : host::NamedFields()) {
      if (std::string_view(f.name) == name) row[host::ColumnOfField(f.field)] = std::string(value);
    }
  }
  return row;
}

TEST(TypedBook, ReadsTheHostsColumnsIntoTypedFields) {
  const std::vector<std::string> row =
      Row({{"ISBN", "4877359702"}, {"Title", "霧の港町"_sj}, {"Subtitle", "新装版 "_sj}, {"Volume", "3"},
           {"Author1", "月城 遥"_sj}, {"Author1Kana", "ﾂｷｼﾛ ﾊﾙｶ"_sj}, {"Author2", "水無瀬透 [翻訳]"_sj},
           {"Author2Kana", "ﾐﾅｾ ﾄｵﾙ ﾕｽﾞｷ ﾊﾟｳﾞ"_sj},
           {"OtherAuthors", "桜庭出版編集部 [編]$$柚木[編・著]$$森野すずその他"_sj}, {"Price", "1，430"_sj},
           {"Pages", "448"}, {"PubYear", "2023"}, {"PubMonth", "11"}, {"PubDay", "08"},
           {"Description", "一段落目。$$二段落目。"_sj}, {"Purchase", "購入"_sj}});
  const host::TypedBook b = host::TypedBookOfRow(row);
  EXPECT_EQ(b.isbn13, "9784877359706");
  EXPECT_EQ(b.isbn10, "4877359702");
  EXPECT_EQ(b.subtitle, "新装版");
  EXPECT_EQ(b.volumeNumber, 3);
  EXPECT_EQ(b.published, "2023-11-08");
  EXPECT_EQ(b.priceYen, 1430);
  EXPECT_EQ(b.pages, 448);
  EXPECT_EQ(b.description, "一段落目。\n二段落目。");
  struct Author {
    const char* name;
    const char* reading;
    const char* role;
  };
  const Author authors[] = {{"月城 遥", "ツキシロ ハルカ", ""},
                            {"水無瀬透", "ミナセ トオル ユズキ パヴ", "翻訳"},
                            {"桜庭出版編集部", "", "編"},
                            {"柚木", "", "編・著"},
                            {"森野すず", "", "その他"}};
  ASSERT_EQ(b.authors.size(), std::size(authors));
  for (std::size_t k = 0; k < std::size(authors); ++k) {
    SCOPED_TRACE(authors[k].name);
    EXPECT_EQ(b.authors[k].name, authors[k].name);
    EXPECT_EQ(b.authors[k].reading, authors[k].reading);
    EXPECT_EQ(b.authors[k].role, authors[k].role);
  }
  EXPECT_EQ(host::BookCsvCells(b)[6], "月城 遥 / 水無瀬透 (翻訳) / 桜庭出版編集部 (編) / 柚木 (編・著) / 森野すず (その他)");

  // The host's record keeps every column, the unnamed ones too, as the host wrote it.
  const ordered_json host = host::HostFieldsJson(row);
  EXPECT_EQ(host.size(), 68u);
  EXPECT_EQ(host["Purchase"], "購入");
  EXPECT_EQ(host["Author2"], "水無瀬透 [翻訳]");
  EXPECT_EQ(host["Column20"], "");
}

TEST(TypedBook, PartialAndMissingValuesAreNullNotGuessed) {
  struct Case {
    const char* isbn;
    const char* year;
    const char* month;
    const char* day;
    const char* price;
    const char* pages;
    const char* volume;
    std::optional<std::string> isbn10, published;
    std::optional<long long> priceYen, pageCount, volumeNumber;
  };
  const Case cases[] = {
      {"9784861203312", "2025", "03", "", "748", "", "上", "4861203317", "2025-03", 748, std::nullopt, std::nullopt},
      {"9798886450101", "2019", "", "", "1,100", "96", "12", std::nullopt, "2019", 1100, 96, 12},
      {"9784861203312", "", "05", "17", "", "320ページ", "", "4861203317", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"9784861203312", "2024", "13", "01", "オープン価格", "0", "3巻", "4861203317", "2024", std::nullopt, 0, std::nullopt},
      {"9784861203312", "24", "05", "17", "1430円", "", "", "4861203317", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.day + " " + c.price + " " + c.pages);
    const host::TypedBook b = host::TypedBookOfRow(
        Row({{"ISBN", c.isbn}, {"PubYear", c.year}, {"PubMonth", c.month}, {"PubDay", c.day},
             {"Price", platform::Utf8ToCp932(c.price)}, {"Pages", platform::Utf8ToCp932(c.pages)}, {"Volume", platform::Utf8ToCp932(c.volume)}}));
    EXPECT_EQ(b.isbn10, c.isbn10);
    EXPECT_EQ(b.published, c.published);
    EXPECT_EQ(b.priceYen, c.priceYen);
    EXPECT_EQ(b.pages, c.pageCount);
    EXPECT_EQ(b.volumeNumber, c.volumeNumber);
  }
}

// The host's columns hold an illustrator or an original author as a plain name: the role words
// the plug-in reported beside the line decide, matched by the credit's text. A credit it did not
// report, or reported without a word, keeps the label of its column.
TEST(TypedBook, RolesComeFromTheReportedCredits) {
  const std::vector<std::string> row =
      Row({{"ISBN", "9784861203312"}, {"Author1", "月城 遥"_sj}, {"Author2", "七瀬ひなた"_sj},
           {"OtherAuthors", "八雲千尋$$水無瀬透 [翻訳]$$瀬川灯$$柚木 [編]"_sj}});
  const std::vector<host::ReportedCredit> reported = {
      {"月城 遥", ""},        {"七瀬ひなた", "イラスト"}, {"八雲千尋", "原作"},
      {"水無瀬透 [翻訳]", "翻訳"}, {"柚木 [編]", ""},       {"どこにもない名", "作画"}};
  struct Author {
    const char* name;
    const char* role;
  };
  const Author want[] = {{"月城 遥", ""}, {"七瀬ひなた", "イラスト"}, {"八雲千尋", "原作"},
                         {"水無瀬透", "翻訳"}, {"瀬川灯", ""}, {"柚木", "編"}};
  const host::TypedBook b = host::TypedBookOfRow(row, reported);
  ASSERT_EQ(b.authors.size(), std::size(want));
  for (std::size_t k = 0; k < std::size(want); ++k) {
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(b.authors[k].name, want[k].name);
    EXPECT_EQ(b.authors[k].role, want[k].role);
  }
  EXPECT_EQ(host::BookCsvCells(b)[6], "月城 遥 / 七瀬ひなた (イラスト) / 八雲千尋 (原作) / 水無瀬透 (翻訳) / 瀬川灯 / 柚木 (編)");
  // Without a report (an earlier run's rows, another plug-in) the columns' labels are all there is.
  EXPECT_EQ(host::TypedBookOfRow(row).authors[1].role, "");

  // The issue's book: the illustrator is no author in CSL-JSON.
  const ordered_json item = host::CslItem(b);
  EXPECT_EQ(item["author"], ordered_json::parse(R"([{"literal":"月城 遥"},{"literal":"瀬川灯"}])"));
  EXPECT_EQ(item["illustrator"], ordered_json::parse(R"([{"literal":"七瀬ひなた"}])"));
  EXPECT_EQ(item["original-author"], ordered_json::parse(R"([{"literal":"八雲千尋"}])"));
}

// Every role word of the credit rules has its CSL 1.0.2 name variable; a word CSL has none for
// is a contributor, never an author.
TEST(CslItem, RoleWordsMapToCslNameVariables) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "author"},         {"漫画", "author"},           {"小説", "author"},
      {"文", "author"},       {"作", "author"},             {"執筆", "author"},
      {"イラスト", "illustrator"}, {"イ", "illustrator"},    {"イラスト/作画", "illustrator"},
      {"作画", "illustrator"}, {"画", "illustrator"},        {"絵", "illustrator"},
      {"原作", "original-author"}, {"原作者", "original-author"}, {"原案", "original-author"},
      {"ストーリー原案", "original-author"}, {"案", "original-author"},
      {"脚本", "script-writer"}, {"シナリオ", "script-writer"},
      {"翻訳", "translator"}, {"訳", "translator"},         {"監訳", "translator"},
      {"編", "editor"},       {"編集", "editor"},           {"責任編集", "editor"},
      {"構成・編集", "editor"}, {"編著", "editor"},         {"編・著", "editor"},
      {"監修", "editor"},     {"監修他", "editor"},
      {"解説", "contributor"}, {"キャラクター原案", "contributor"}, {"その他", "contributor"},
      {"装丁", "contributor"},
  };
  for (const auto& [role, variable] : cases) {
    SCOPED_TRACE(role);
    EXPECT_STREQ(host::CslVariable(role), variable);
  }
}

TEST(CslItem, RolesGoWhereCslHasThemAndTheRestAreContributors) {
  const std::vector<std::string> row =
      Row({{"ISBN", "9784833100496"}, {"Title", "発酵食の教科書"_sj}, {"Author1", "小野寺紗枝"_sj},
           {"Author1Kana", "ｵﾉﾃﾞﾗ ｻｴ"_sj}, {"Author2", "水無瀬透 [翻訳]"_sj},
           {"OtherAuthors", "日向夏彦 [監修]$$桜庭出版編集部 [編]$$碧井ソラ [イラスト]$$森野すずその他"_sj},
           {"PubYear", "2021"}, {"PubMonth", "07"}});
  const ordered_json item = host::CslItem(host::TypedBookOfRow(row));
  EXPECT_EQ(item["id"], "9784833100496");
  EXPECT_EQ(item["type"], "book");
  EXPECT_EQ(item["author"], ordered_json::parse(R"([{"literal":"小野寺紗枝","multi":{"_key":{"ja-Kana":{"literal":"オノデラ サエ"}}}}])"));
  EXPECT_EQ(item["translator"], ordered_json::parse(R"([{"literal":"水無瀬透"}])"));
  EXPECT_EQ(item["editor"], ordered_json::parse(R"([{"literal":"日向夏彦"},{"literal":"桜庭出版編集部"}])"));
  EXPECT_EQ(item["contributor"], ordered_json::parse(R"([{"literal":"森野すず"}])"));
  EXPECT_EQ(item["illustrator"], ordered_json::parse(R"([{"literal":"碧井ソラ"}])"));
  EXPECT_EQ(item["issued"], ordered_json::parse(R"({"date-parts":[[2021,7]]})"));
  EXPECT_FALSE(item.contains("volume"));  // nothing empty is written
  EXPECT_FALSE(item.contains("number-of-pages"));
}

}  // namespace
}  // namespace tarvo::test_support
