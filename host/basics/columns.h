// A row of the host's result file, as SplitCommaText reads it (Shift-JIS columns): its columns by
// name, and the record it holds. The formats read the record the plug-in reported; a row is read
// only for the host's own view of the book, and for a plug-in that reported no record.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "record/book_record.h"

namespace tarvo::host {

// Column `column` (0 to kColumnCount - 1) of a row in UTF-8, with the line breaks the result line
// wrote as "$$" restored as "\n"; empty when the row is short.
std::string UnescapedColumnText(const std::vector<std::string>& row, std::size_t column);

// The kColumnCount columns by name: the named fields by their names, the others as "Column<N>"
// (N from 1).
nlohmann::ordered_json HostFieldsJson(const std::vector<std::string>& row);

// The record of a row, for a plug-in that reported none: each field as its column holds it, with
// the "$$" of its line breaks as CR LF. Its result line is the row again; it has no roles.
BookRecord RecordOfRow(const std::vector<std::string>& row);

}  // namespace tarvo::host
