#include "host/formats/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "host/basics/code_list.h"
#include "host/basics/columns.h"
#include "host/formats/book_fields.h"
#include "sjis/text.h"
#include "platform/platform.h"
#include "platform/visible_text.h"

namespace tarvo::host {

namespace {

using namespace columns;  // the record's field numbers

// Code points of the next UTF-8 character; advances `i`.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = n == 0 ? b : n == 1 ? (b & 0x1Fu) : n == 2 ? (b & 0x0Fu) : (b & 0x07u);
  ++i;
  for (; n > 0 && i < s.size(); --n, ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
  return c;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// At most `width` columns of `text`, "…" marking a cut, padded with spaces to `width`.
std::string Fit(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const std::size_t w = IsWide(NextCodePoint(text, i)) ? 2 : 1;
    if (used + w > width || (used + w == width && i < text.size())) {
      if (used + 1 <= width) {
        out += "…";
        ++used;
      }
      break;
    }
    out.append(text.substr(start, i - start));
    used += w;
  }
  out.append(width - std::min(width, used), ' ');
  return out;
}

// A text cell that a spreadsheet would run as a formula (=, +, - or @ first; a tab or CR first
// too, as a spreadsheet may drop it and read what follows) begins with a single quote, which
// makes it text. The rule of OWASP's "CSV Injection" guidance; a JSON value stays as it is.
std::string CsvCell(std::string_view value) {
  if (value.empty() || std::string_view("=+-@\t\r").find(value.front()) == std::string_view::npos) {
    return std::string(value);
  }
  return "'" + std::string(value);
}

std::string CsvQuoted(std::string_view cell) {
  const std::string value = CsvCell(cell);
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Field `field` of a record in UTF-8 as its column of the result line holds it.
std::string ColumnCell(const BookRecord& record, Field field) {
  return platform::Cp932ToUtf8(ColumnText(record[field]));
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) width += IsWide(NextCodePoint(utf8, i)) ? 2 : 1;
  return width;
}

std::string FormatTable(const BatchOutcome& outcome) {
  struct Column {
    const char* heading;
    std::size_t width;
  };
  static constexpr Column kColumns[] = {{"ISBN", 13}, {"Title", 34}, {"Vol", 3},   {"Author", 18},
                                        {"Publisher", 12}, {"Label", 16}, {"Released", 10}, {"Price", 6}};
  std::string out;
  auto line = [&out](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k > 0) text += "  ";
      // A page's control characters are shown, not sent to the terminal as they are.
      text += Fit(platform::VisibleControlCharacters(cells[k]), kColumns[k].width);
    }
    out += TrimRight(text) + "\n";
  };
  std::vector<std::string> headings;
  for (const Column& c : kColumns) headings.emplace_back(c.heading);
  line(headings);
  std::string rule;
  for (const Column& c : kColumns) rule += std::string(c.width, '-') + "  ";
  out += TrimRight(rule) + "\n";
  for (const BookRecord& record : outcome.records) {
    std::string released = ColumnCell(record, kPubYear);
    for (Field f : {kPubMonth, kPubDay}) {
      if (const std::string part = ColumnCell(record, f); !part.empty()) released += "-" + part;
    }
    line({ColumnCell(record, kIsbn), ColumnCell(record, kTitle), ColumnCell(record, kVolume),
          ColumnCell(record, kAuthor1), ColumnCell(record, kPublisher), ColumnCell(record, kLabel), released,
          ColumnCell(record, kPrice)});
  }
  return out;
}

namespace {

// The row of a code: where it stood, what became of it, and a found book's row of the output file.
struct StatusRow {
  std::size_t position = 0;
  std::string code, status, reason;
  bool cached = false;
  const std::vector<std::string>* row = nullptr;  // a found book's line of the host's file
  const BookRecord* book = nullptr;               // and its record
};

std::vector<StatusRow> StatusRows(const BatchOutcome& outcome) {
  std::vector<StatusRow> rows;
  for (std::size_t k = 0; k < outcome.codes.size(); ++k) {
    const CodeOutcome& c = outcome.codes[k];
    StatusRow& row = rows.emplace_back();
    row.position = c.line > 0 ? c.line : k + 1;  // a list's line, or the argument's place
    row.code = platform::Cp932ToUtf8(c.code);
    row.status = StatusWord(c.status);
    row.reason = c.status == CodeStatus::kFound ? "" : c.Reason();
    row.cached = c.cached;
    if (c.status == CodeStatus::kFound && c.row < outcome.rows.size() && c.row < outcome.records.size()) {
      row.row = &outcome.rows[c.row];
      row.book = &outcome.records[c.row];
    }
  }
  return rows;
}

nlohmann::ordered_json RowJson(const StatusRow& r) {
  nlohmann::ordered_json row = {{"position", r.position}, {"code", r.code}, {"status", r.status},
                                {"reason", r.reason},     {"cached", r.cached}};
  if (r.book != nullptr) {
    row["book"] = BookJson(*r.book);
    row["hostFields"] = HostFieldsJson(*r.row);
  }
  return row;
}

std::string Dump(const nlohmann::ordered_json& rows) {
  return rows.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string FormatJson(const BatchOutcome& outcome) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const StatusRow& r : StatusRows(outcome)) rows.push_back(RowJson(r));
  return Dump(rows);
}

ResumedRows RowsToResume(const std::string& json) {
  const nlohmann::ordered_json rows = nlohmann::ordered_json::parse(json, nullptr, false);
  if (!rows.is_array()) throw std::runtime_error("not the JSON of mardel lookup --format json");
  ResumedRows resumed;
  resumed.earlier = json;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const nlohmann::ordered_json& row = rows[k];
    if (!row.is_object() || !row.contains("status") || !row["status"].is_string() || !row.contains("code") ||
        !row["code"].is_string() || !row.contains("position") || !row["position"].is_number_unsigned()) {
      throw std::runtime_error("row " + std::to_string(k + 1) + " lacks its position, code or status");
    }
    const std::string status = row["status"].get<std::string>();
    if (status != "failed" && status != "stopped" && status != "not-looked-up") continue;
    resumed.redo.push_back(k);
    resumed.codes.push_back(platform::Utf8ToCp932(row["code"].get<std::string>()));
    resumed.positions.push_back(row["position"].get<std::size_t>());
  }
  return resumed;
}

std::string FormatResumedJson(const ResumedRows& resumed, const BatchOutcome& outcome) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::parse(resumed.earlier);
  const std::vector<StatusRow> fresh = StatusRows(outcome);
  for (std::size_t k = 0; k < resumed.redo.size() && k < fresh.size(); ++k) rows[resumed.redo[k]] = RowJson(fresh[k]);
  return Dump(rows);
}

std::string FormatCsv(const BatchOutcome& outcome) {
  std::string out = "position,code,status,reason,cached";
  const std::vector<std::string_view> headings = BookCsvHeadings();
  for (std::string_view heading : headings) out += "," + std::string(heading);
  out += "\r\n";
  for (const StatusRow& r : StatusRows(outcome)) {
    out += std::to_string(r.position) + "," + CsvQuoted(r.code) + "," + r.status + "," + CsvQuoted(r.reason) + "," +
           (r.cached ? "true" : "false");
    if (r.book != nullptr) {
      for (const std::string& cell : BookCsvCells(*r.book)) out += "," + CsvQuoted(cell);
    } else {
      out += std::string(headings.size(), ',');
    }
    out += "\r\n";
  }
  return out;
}

std::string FormatSummary(const BatchOutcome& outcome) {
  std::size_t found = 0;
  for (const CodeOutcome& c : outcome.codes) found += c.status == CodeStatus::kFound ? 1 : 0;
  const std::size_t fromLibrary = static_cast<std::size_t>(
      std::count_if(outcome.records.begin(), outcome.records.end(),
                    [](const BookRecord& record) { return record.source == BookSource::kLibrary; }));
  std::string out = "found " + std::to_string(found) + " of " + std::to_string(outcome.codes.size());
  if (fromLibrary > 0) out += " (" + std::to_string(fromLibrary) + " from the library)";
  out += "\n";
  std::map<std::string_view, int> listed;
  for (const CodeOutcome& c : outcome.codes) ++listed[c.code];
  for (std::size_t k = 0; k < outcome.codes.size(); ++k) {
    const CodeOutcome& c = outcome.codes[k];
    if (c.status == CodeStatus::kFound) continue;
    // A code listed more than once is named with its place in the list: each has its own outcome.
    const bool repeated = listed[c.code] > 1;
    out += "  not found: " + CutForEcho(platform::Cp932ToUtf8(c.code)) +
           (repeated ? " (#" + std::to_string(k + 1) + ")" : "") + ": " + c.Reason() + "\n";
  }
  // Codes and causes may hold what a list or a page held: shown, not obeyed, by a terminal.
  return platform::VisibleControlCharacters(out);
}

}  // namespace tarvo::host
