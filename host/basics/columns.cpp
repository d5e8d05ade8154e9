/*
 * Reads a row of the host's result file back, either as named UTF-8 columns or as a BookRecord;
 * columns::ColumnOf places each field, and "$$" in a column stands for a line break.
 */
#include "host/basics/columns.h"

#include "platform/platform.h"
#include "record/result_columns.h"
#include "sjis/text.h"

namespace tarvo::host {

std::string UnescapedColumnText(const std::vector<std::string>& row, std::size_t column) {
  if (column >= row.size()) return {};
  return platform::Cp932ToUtf8(ReplaceAll(row[column], "$$", "\n"));  // a Shift-JIS search
}

nlohmann::ordered_json HostFieldsJson(const std::vector<std::string>& row) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  // next advances only when its field's column is reached, so the names are taken in column order.
  const columns::NamedField* next = std::begin(columns::kNamedFields);
  for (std::size_t column = 0; column < columns::kColumnCount; ++column) {
    const bool isNamed = next != std::end(columns::kNamedFields) && columns::ColumnOf(next->field) == column;
    // Unnamed columns are numbered from 1, so column 0 becomes "Column1".
    const std::string name = isNamed ? std::string((next++)->name) : "Column" + std::to_string(column + 1);
    fields[name] = UnescapedColumnText(row, column);
  }
  return fields;
}

BookRecord RecordOfRow(const std::vector<std::string>& row) {
  BookRecord record;
  for (int k = 0; k < columns::kFieldCount; ++k) {
    const std::size_t column = columns::ColumnOf(k);
    // Fields whose column lies past the end of the row stay empty.
    if (column < row.size()) record.fields[static_cast<std::size_t>(k)] = ReplaceAll(row[column], "$$", "\r\n");
  }
  return record;
}

}  // namespace tarvo::host
