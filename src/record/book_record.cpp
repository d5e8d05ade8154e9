#include "record/book_record.h"

#include "record/result_columns.h"
#include "text/charset.h"
#include "sjis/literal.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

bool NeedsQuotes(std::string_view column) {
  for (std::size_t i = 0; i < column.size();) {
    const auto b = static_cast<unsigned char>(column[i]);
    if ((b >= 0x01 && b <= 0x20) || b == '"' || b == ',') return true;
    i += CharLength(column, i);  // a two-byte character is stepped over whole
  }
  return false;
}

}  // namespace

void ClearFields(BookRecord& record) {
  for (std::string& field : record.fields) field.clear();
  record.Roles.clear();
  record.source = BookSource::kStore;
}

std::string EscapeField(std::string_view value) {
  std::string v = ReplaceAll(value, "\r\n", "$$");
  v = ReplaceAll(v, "\"", "”"_sj);
  return ReplaceAll(v, ",", "，"_sj);
}

std::string JoinCommaText(const std::array<std::string, columns::kColumnCount>& columns) {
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
  for (const columns::Field reading : {columns::kTitleKana, columns::kAuthor1Kana, columns::kAuthor2Kana}) {
    record[reading] = ToHalfWidthLimited(record[reading]);
  }
}

std::string ColumnText(std::string_view field) {
  // A lone lead byte (half a character, from a settings file, a dictionary or the code) would
  // take the byte after it as its second byte for a reader that steps over characters whole:
  // the comma after the column, a quote, or the CR of a CR LF that then escapes unescaped. A
  // NUL would end the line for a reader of C strings. Both are left out before the escaping.
  return EscapeField(WholeCharacters(field));
}

std::string ResultLine(const BookRecord& record) {
  std::array<std::string, columns::kColumnCount> line;  // the empty columns stay empty
  for (int k = 0; k < columns::kFieldCount; ++k) {
    line[columns::ColumnOf(k)] = ColumnText(record.fields[static_cast<std::size_t>(k)]);
  }
  return JoinCommaText(line);
}

}  // namespace tarvo
