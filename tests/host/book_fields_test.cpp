// The typed book and the CSL-JSON item, made from the record the plug-in built; the host's
// columns by name; the table of typed fields against docs/book.schema.json.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/basics/columns.h"
#include "host/basics/comma_text.h"
#include "host/formats/book_fields.h"
#include "host/formats/csl_json.h"
#include "host/formats/report.h"
#include "platform/platform.h"
#include "sjis/literal.h"
#include "support/text_helpers.h"

namespace tarvo::test_support {
namespace {

using nlohmann::ordered_json;
using namespace columns;

// A record with the given fields set (Shift-JIS, as the plug-in holds them).
BookRecord Record(std::initializer_list<std::pair<Field, std::string_view>> fields) {
  BookRecord record;
  for (const auto& [field, value] : fields) record[field] = std::string(value);
  return record;
}

// The host's row of a record: its result line, read back.
std::vector<std::string> RowOf(const BookRecord& record) { return host::SplitCommaText(ResultLine(record)); }

TEST(TypedBook, ReadsTheRecordIntoTypedFields) {
  const BookRecord record =
      Record({{kIsbn, "4877359702"}, {kTitle, "霧の港町"_sj}, {kSubtitle, "新装版 "_sj}, {kVolume, "3"},
              {kAuthor1, "月城 遥"_sj}, {kAuthor1Kana, "ﾂｷｼﾛ ﾊﾙｶ"_sj}, {kAuthor2, "水無瀬透 [翻訳]"_sj},
              {kAuthor2Kana, "ﾐﾅｾ ﾄｵﾙ ﾕｽﾞｷ ﾊﾟｳﾞ"_sj},
              {kOtherAuthors, "桜庭出版編集部 [編]\r\n柚木[編・著]\r\n森野すずその他"_sj}, {kPrice, "1,430"},
              {kPages, "448"}, {kPubYear, "2023"}, {kPubMonth, "11"}, {kPubDay, "08"},
              {kDescription, "一段落目。\r\n二段落目。"_sj}, {kPurchase, "購入"_sj}});
  const ordered_json b = host::BookJson(record);
  EXPECT_EQ(b["isbn13"], "9784877359706");
  EXPECT_EQ(b["isbn10"], "4877359702");
  EXPECT_EQ(b["subtitle"], "新装版");
  EXPECT_EQ(b["volumeNumber"], 3);
  EXPECT_EQ(b["published"], "2023-11-08");
  EXPECT_EQ(b["priceYen"], 1430);
  EXPECT_EQ(b["pages"], 448);
  EXPECT_EQ(b["description"], "一段落目。\n二段落目。");
  EXPECT_EQ(b["authors"], ordered_json::parse(R"([
      {"name": "月城 遥", "reading": "ツキシロ ハルカ", "role": ""},
      {"name": "水無瀬透", "reading": "ミナセ トオル ユズキ パヴ", "role": "翻訳"},
      {"name": "桜庭出版編集部", "reading": "", "role": "編"},
      {"name": "柚木", "reading": "", "role": "編・著"},
      {"name": "森野すず", "reading": "", "role": "その他"}])"));
  const std::vector<std::string_view> headings = host::BookCsvHeadings();
  const std::vector<std::string> cells = host::BookCsvCells(record);
  ASSERT_EQ(cells.size(), headings.size());
  EXPECT_EQ(headings[6], "authors");
  EXPECT_EQ(cells[6], "月城 遥 / 水無瀬透 (翻訳) / 桜庭出版編集部 (編) / 柚木 (編・著) / 森野すず (その他)");

  // The host's record keeps every column, the unnamed ones too, as the host wrote it.
  const ordered_json host = host::HostFieldsJson(RowOf(record));
  EXPECT_EQ(host.size(), kColumnCount);
  EXPECT_EQ(host["Purchase"], "購入");
  EXPECT_EQ(host["Price"], "1，430");
  EXPECT_EQ(host["Author2"], "水無瀬透 [翻訳]");
  EXPECT_EQ(host["Column20"], "");
}

// The typed book shows each text as the host's column shows it, whatever bytes the record holds:
// a plug-in that reported no record (its rows read back) gives the same book, but for the roles.
TEST(TypedBook, ARowReadBackGivesTheBookOfItsRecord) {
  static constexpr char kLoneLeadAndNul[] = "lone lead \x81 byte and a NUL \0 here";
  const std::string texts[] = {
      "a \"quoted\" word, and a comma",
      "two\r\nlines, then $$ as it stands",
      std::string(kLoneLeadAndNul, sizeof kLoneLeadAndNul - 1),
      "\ttab and a lone \r CR",
      "半角ｶﾅ and 全角，",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    BookRecord record;
    for (std::string& field : record.fields) field = text;
    record[kIsbn] = "9784861203312";
    record[kPubYear] = "2024";
    record.Roles.push_back({kAuthor1, text, Str("イラスト"_sj)});
    UseHalfWidthReadings(record);
    BookRecord withoutRoles = record;
    withoutRoles.Roles.clear();
    const BookRecord readBack = host::RecordOfRow(RowOf(record));
    EXPECT_EQ(ResultLine(readBack), ResultLine(record));
    EXPECT_EQ(host::BookJson(readBack), host::BookJson(withoutRoles));
    EXPECT_EQ(host::CslItem(readBack), host::CslItem(withoutRoles));
  }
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
    const BookRecord record =
        Record({{kIsbn, c.isbn}, {kPubYear, c.year}, {kPubMonth, c.month}, {kPubDay, c.day},
                {kPrice, platform::Utf8ToCp932(c.price)}, {kPages, platform::Utf8ToCp932(c.pages)},
                {kVolume, platform::Utf8ToCp932(c.volume)}});
    EXPECT_EQ(host::typed::Isbn10(record), c.isbn10);
    EXPECT_EQ(host::typed::Published(record), c.published);
    EXPECT_EQ(host::typed::PriceYen(record), c.priceYen);
    EXPECT_EQ(host::typed::Pages(record), c.pageCount);
    EXPECT_EQ(host::typed::VolumeNumber(record), c.volumeNumber);
  }
}

// The host's columns hold an illustrator or an original author as a plain name: the record's
// roles decide, matched by the credit's text. A credit without a role word keeps the label of its
// field.
TEST(TypedBook, RolesComeFromTheRecord) {
  BookRecord record = Record({{kIsbn, "9784861203312"}, {kAuthor1, "月城 遥"_sj}, {kAuthor2, "七瀬ひなた"_sj},
                              {kOtherAuthors, "八雲千尋\r\n水無瀬透 [翻訳]\r\n瀬川灯\r\n柚木 [編]"_sj}});
  record.Roles = {{kAuthor1, Str("月城 遥"_sj), std::string()},
                  {kAuthor2, Str("七瀬ひなた"_sj), Str("イラスト"_sj)},
                  {kOtherAuthors, Str("八雲千尋"_sj), Str("原作"_sj)},
                  {kOtherAuthors, Str("水無瀬透 [翻訳]"_sj), Str("翻訳"_sj)},
                  {kOtherAuthors, Str("柚木 [編]"_sj), std::string()},
                  {kOtherAuthors, Str("どこにもない名"_sj), Str("作画"_sj)}};
  struct Author {
    const char* name;
    const char* role;
  };
  const Author want[] = {{"月城 遥", ""}, {"七瀬ひなた", "イラスト"}, {"八雲千尋", "原作"},
                         {"水無瀬透", "翻訳"}, {"瀬川灯", ""}, {"柚木", "編"}};
  const std::vector<host::BookAuthor> authors = host::typed::Authors(record);
  ASSERT_EQ(authors.size(), std::size(want));
  for (std::size_t k = 0; k < std::size(want); ++k) {
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(authors[k].name, want[k].name);
    EXPECT_EQ(authors[k].role, want[k].role);
  }
  EXPECT_EQ(host::BookCsvCells(record)[6],
            "月城 遥 / 七瀬ひなた (イラスト) / 八雲千尋 (原作) / 水無瀬透 (翻訳) / 瀬川灯 / 柚木 (編)");
  // Without roles (a plug-in that reported no record) the fields' labels are all there is.
  BookRecord plain = record;
  plain.Roles.clear();
  EXPECT_EQ(host::typed::Authors(plain)[1].role, "");

  // The illustrator is no author in CSL-JSON.
  const ordered_json item = host::CslItem(record);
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
  const BookRecord record =
      Record({{kIsbn, "9784833100496"}, {kTitle, "発酵食の教科書"_sj}, {kAuthor1, "小野寺紗枝"_sj},
              {kAuthor1Kana, "ｵﾉﾃﾞﾗ ｻｴ"_sj}, {kAuthor2, "水無瀬透 [翻訳]"_sj},
              {kOtherAuthors, "日向夏彦 [監修]\r\n桜庭出版編集部 [編]\r\n碧井ソラ [イラスト]\r\n森野すずその他"_sj},
              {kPubYear, "2021"}, {kPubMonth, "07"}});
  const ordered_json item = host::CslItem(record);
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

// ---- The table of typed fields, JSON, CSV and the schema ----------------------------------------

ordered_json Schema() {
  std::ifstream in(std::string(TARVO_SAMPLE_DIR) + "/../docs/book.schema.json");
  std::stringstream text;
  text << in.rdbuf();
  return ordered_json::parse(text.str());
}

// Whether a value is of a field's type.
bool IsOfType(host::FieldType type, const ordered_json& value) {
  switch (type) {
    case host::FieldType::kText:
      return value.is_string();
    case host::FieldType::kTextOrNull:
      return value.is_string() || value.is_null();
    case host::FieldType::kWholeOrNull:
      return value.is_number_integer() || value.is_null();
    case host::FieldType::kAuthors:
      return value.is_array();
  }
  return false;
}

// The schema of a field's type, as docs/book.schema.json writes it.
bool SchemaIsOfType(host::FieldType type, const ordered_json& property) {
  if (!property.is_object()) return false;  // none in the schema
  switch (type) {
    case host::FieldType::kText:
      return property.value("$ref", "") == "#/$defs/text" || property.value("type", ordered_json()) == "string";
    case host::FieldType::kTextOrNull:
      return property.value("type", ordered_json()) == ordered_json::parse(R"(["string", "null"])");
    case host::FieldType::kWholeOrNull:
      return property.value("type", ordered_json()) == ordered_json::parse(R"(["integer", "null"])");
    case host::FieldType::kAuthors:
      return property.value("type", ordered_json()) == "array";
  }
  return false;
}

// A field added to the table is in JSON, in CSV and in the schema, with its type; a field in the
// schema is in the table.
TEST(BookFields, TheTableIsWhatJsonCsvAndTheSchemaHold) {
  const ordered_json schema = Schema();
  const ordered_json& book = schema["$defs"]["book"];
  std::vector<std::string> keys;
  for (const host::BookField& f : host::BookFields()) keys.emplace_back(f.key);
  EXPECT_EQ(book["required"].get<std::vector<std::string>>(), keys);
  std::vector<std::string> properties;
  for (const auto& [key, property] : book["properties"].items()) properties.push_back(key);
  EXPECT_EQ(properties, keys);

  BookRecord full = Record({{kIsbn, "9784861203312"}, {kTitle, "T"}, {kVolume, "3"}, {kAuthor1, "A"},
                            {kPubYear, "2024"}, {kPrice, "880"}, {kPages, "320"}});
  for (const BookRecord& record : {full, BookRecord()}) {
    const ordered_json json = host::BookJson(record);
    std::vector<std::string> jsonKeys;
    for (const auto& [key, value] : json.items()) jsonKeys.push_back(key);
    EXPECT_EQ(jsonKeys, keys);
    EXPECT_EQ(host::BookCsvCells(record).size(), keys.size());
    for (const host::BookField& f : host::BookFields()) {
      SCOPED_TRACE(f.key);
      EXPECT_TRUE(IsOfType(f.type, json[std::string(f.key)])) << json[std::string(f.key)];
      EXPECT_TRUE(SchemaIsOfType(f.type, book["properties"].value(std::string(f.key), ordered_json())));
    }
  }

  host::BatchOutcome outcome;
  outcome.outputWritten = true;
  std::string headings = "position,code,status,reason,cached";
  for (const std::string& key : keys) headings += "," + key;
  EXPECT_EQ(host::FormatCsv(outcome), headings + "\r\n");

  // The host's fields: every column, and the named ones by their names.
  const ordered_json& hostFields = schema["$defs"]["hostFields"];
  EXPECT_EQ(hostFields["minProperties"], kColumnCount);
  EXPECT_EQ(hostFields["maxProperties"], kColumnCount);
  std::vector<std::string> names;
  for (const NamedField& f : kNamedFields) names.emplace_back(f.name);
  EXPECT_EQ(hostFields["required"].get<std::vector<std::string>>(), names);
}

}  // namespace
}  // namespace tarvo::test_support
