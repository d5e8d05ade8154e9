#include "record/book_record.h"

#include "record/result_columns.h"
#include "text/charset.h"
#include "sjis/literal.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

using Member = std::string BookRecord::*;

constexpr std::array<Member, BookRecord::kFieldCount> kFields = {
    &BookRecord::ISBN,      &BookRecord::Title,        &BookRecord::TitleKana,   &BookRecord::Subtitle,  &BookRecord::Volume,
    &BookRecord::Author1,   &BookRecord::Author1Kana,  &BookRecord::Author2,     &BookRecord::Author2Kana, &BookRecord::OtherAuthors,
    &BookRecord::CCode,     &BookRecord::Field11,      &BookRecord::Publisher,   &BookRecord::Label,     &BookRecord::Field14,
    &BookRecord::BookSize,  &BookRecord::PageURL,      &BookRecord::Field17,     &BookRecord::Field18,   &BookRecord::Purchase,
    &BookRecord::Price,     &BookRecord::Tax,          &BookRecord::Field22,     &BookRecord::TaxAgain,  &BookRecord::PubYear,
    &BookRecord::PubMonth,  &BookRecord::PubDay,       &BookRecord::Field27,     &BookRecord::Field28,   &BookRecord::Field29,
    &BookRecord::Field30,   &BookRecord::Field31,      &BookRecord::Field32,     &BookRecord::Field33,   &BookRecord::Pages,
    &BookRecord::Description, &BookRecord::ImageURL,   &BookRecord::Field37,     &BookRecord::Field38,   &BookRecord::Field39,
    &BookRecord::Field40,   &BookRecord::Field41,      &BookRecord::Field42,     &BookRecord::Field43,   &BookRecord::ReadState,
    &BookRecord::Field45,   &BookRecord::Field46,      &BookRecord::Field47,     &BookRecord::Field48,   &BookRecord::Field49,
    &BookRecord::Field50,   &BookRecord::Field51,      &BookRecord::Field52,     &BookRecord::Field53,   &BookRecord::Field54,
    &BookRecord::Field55,   &BookRecord::Field56,      &BookRecord::Field57,     &BookRecord::Field58,   &BookRecord::Field59,
    &BookRecord::Field60,   &BookRecord::Field61,      &BookRecord::Field62,     &BookRecord::Author1Note, &BookRecord::Field64,
    &BookRecord::Field65,
};

// The record's members are the columns' fields, named where the columns name them.
static_assert(BookRecord::kFieldCount == columns::kFieldCount);
static_assert(kFields[columns::kTitle] == &BookRecord::Title && kFields[columns::kPrice] == &BookRecord::Price &&
              kFields[columns::kImageUrl] == &BookRecord::ImageURL && kFields[columns::kReadState] == &BookRecord::ReadState &&
              kFields[columns::kAuthor1Note] == &BookRecord::Author1Note);

bool NeedsQuotes(std::string_view column) {
  for (std::size_t i = 0; i < column.size();) {
    const auto b = static_cast<unsigned char>(column[i]);
    if ((b >= 0x01 && b <= 0x20) || b == '"' || b == ',') return true;
    i += CharLength(column, i);  // a two-byte character is stepped over whole
  }
  return false;
}

}  // namespace

std::string& BookRecord::Field(int k) { return this->*kFields.at(static_cast<std::size_t>(k)); }
const std::string& BookRecord::Field(int k) const { return this->*kFields.at(static_cast<std::size_t>(k)); }

void ClearFields(BookRecord& record) {
  for (Member m : kFields) (record.*m).clear();
  record.Roles.clear();
}

std::string EscapeField(std::string_view value) {
  std::string v = ReplaceAll(value, "\r\n", "$$");
  v = ReplaceAll(v, "\"", "”"_sj);
  return ReplaceAll(v, ",", "，"_sj);
}

std::string JoinCommaText(const std::array<std::string, 68>& columns) {
  std::string line;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) line.push_back(',');
    const std::string& col = columns[c];
    if (!NeedsQuotes(col)) {
      line.append(col);
      continue;
    }
    line.push_back('"');
    for (char ch : col) {
      if (ch == '"') line.push_back('"');
      line.push_back(ch);
    }
    line.push_back('"');
  }
  return line;
}

void UseHalfWidthReadings(BookRecord& record) {
  for (std::string* reading : {&record.TitleKana, &record.Author1Kana, &record.Author2Kana}) {
    *reading = ToHalfWidthLimited(*reading);
  }
}

std::string ResultLine(const BookRecord& record) {
  std::array<std::string, columns::kColumnCount> line;  // the empty columns stay empty
  for (int k = 0; k < BookRecord::kFieldCount; ++k) {
    const std::string& field = record.Field(k);
    // A lone lead byte (half a character, from a settings file, a dictionary or the code) would
    // take the byte after it as its second byte for a reader that steps over characters whole:
    // the comma after the column, a quote, or the CR of a CR LF that then escapes unescaped. A
    // NUL would end the line for a reader of C strings. Both are left out before the escaping.
    line[columns::ColumnOf(k)] = EscapeField(WholeCharacters(field));
  }
  return JoinCommaText(line);
}

}  // namespace tarvo
