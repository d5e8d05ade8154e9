/*
 * Writes and reads back the batch report. ReportLine escapes each text through ReportText and ends
 * the line with CR LF, and RecordLines emits a found book's field, role and source lines.
 * ParseLookupReport splits the text at CR LF and hands each line to ReadLine, which checks its
 * shape and fills the LookupReport. The first bad line stops the parse and sets `error` with its
 * line number, keeping what was read before it. fieldsSeen is shared across lines: it is reset at
 * each found line and guards only the last found record.
 */
#include "record/lookup_report.h"

#include <algorithm>
#include <optional>

namespace tarvo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAuthorField(std::size_t field) {
  return field == columns::kAuthor1 || field == columns::kAuthor2 || field == columns::kOtherAuthors;
}

// A number as std::to_string writes it, of at most 9 digits; none for anything else.
std::optional<std::size_t> Number(std::string_view digits) {
  // Leading zeros and more than nine digits are refused, so only text std::to_string writes is
  // taken, and 999999999 still fits a 32-bit size_t without overflow.
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::size_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

std::vector<std::string_view> SplitAtTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  // Every tab starts a new part: "a\t\tb" gives three parts with an empty middle one, and a line
  // with no tab gives one part.
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return parts;
    start = tab + 1;
  }
}

// Reads one line into `report`; what is wrong with it, or nothing.
std::string ReadLine(std::string_view line, std::size_t codeCount, std::vector<bool>& fieldsSeen,
                     LookupReport& report) {
  const std::vector<std::string_view> parts = SplitAtTabs(line);
  if (parts.size() < 3) return "fewer than three parts";
  const std::optional<std::size_t> position = Number(parts[0]);
  if (!position || *position > codeCount) return "no position in the list of " + std::to_string(codeCount) + " codes";
  const std::string_view what = parts[1];
  // Every text after <what> is decoded before the word is checked, so a bad escape is reported
  // even in a line whose word is unknown.
  std::vector<std::string> texts(parts.size() - 2);
  for (std::size_t k = 2; k < parts.size(); ++k) {
    if (!FromReportText(parts[k], texts[k - 2])) return "a text that is not written as the report writes it";
  }
  const auto partsAre = [&parts](std::size_t n) { return parts.size() == n; };
  if (*position == 0) {
    if (what != kResultNotWritten || !partsAre(3)) return "position 0 for something other than the result file";
    report.resultNotWritten = true;
    return {};
  }
  if (what == kFieldLine || what == kRoleLine || what == kSourceLine) {
    // A record line must follow a found line of the same position, so records.back() is that
    // book's record and fieldsSeen has been sized by that found line.
    if (report.found.empty() || report.found.back() != *position) {
      return "a record line that follows no found line of its position";
    }
    if (what == kSourceLine) {
      if (!partsAre(3) || texts[0] != kLibrarySource) return "a source other than the library";
      report.records.back().source = BookSource::kLibrary;
      return {};
    }
    const std::optional<std::size_t> field = Number(parts[2]);
    if (!field || *field >= static_cast<std::size_t>(columns::kFieldCount)) return "no field number";
    BookRecord& record = report.records.back();
    if (what == kFieldLine) {
      if (!partsAre(4)) return "a field line of other than four parts";
      // fieldsSeen was reset at the found line, so this refuses a field repeated within one book
      // only.
      if (fieldsSeen[*field]) return "field " + std::to_string(*field) + " given twice";
      fieldsSeen[*field] = true;
      record.fields[*field] = std::move(texts[1]);
    } else {
      if (!partsAre(5)) return "a role line of other than five parts";
      if (!IsAuthorField(*field)) return "a role of field " + std::to_string(*field) + ", which holds no names";
      record.Roles.push_back({static_cast<int>(*field), std::move(texts[1]), std::move(texts[2])});
    }
    return {};
  }
  if (!partsAre(3)) return "\"" + std::string(what) + "\" with other than three parts";
  if (what == kFoundCode) {
    // A linear search over the found positions; each position may be found once.
    if (std::find(report.found.begin(), report.found.end(), *position) != report.found.end()) {
      return "position " + std::to_string(*position) + " found twice";
    }
    report.found.push_back(*position);
    report.records.emplace_back();
    fieldsSeen.assign(static_cast<std::size_t>(columns::kFieldCount), false);
  } else if (what == kStoppedCode) {
    // A later stopped line replaces the position of an earlier one.
    report.stopped = *position;
  } else if (what == kCachedCode) {
    report.cached.push_back(*position);
  } else if (what == kSearchPage || what == kProductPage || what == kNoHitCode || what == kNoTitleCode ||
             what == kLibraryFailed) {
    report.outcomes.push_back({*position, std::string(what), std::move(texts[0])});
  } else {
    return "an unknown word";
  }
  return {};
}

}  // namespace

std::string ReportText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes 0x00-0x1F and '%' become %XX: a tab (0x09) becomes %09 and '%' becomes %25. Every
    // other byte, the high bytes of Shift-JIS included, is copied.
    if (b >= 0x20 && c != '%') {
      text.push_back(c);
      continue;
    }
    text.push_back('%');
    text.push_back(kHexDigits[b >> 4]);
    text.push_back(kHexDigits[b & 0x0F]);
  }
  return text;
}

bool FromReportText(std::string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20) return false;
    if (text[i] != '%') {
      bytes.push_back(text[i]);
      continue;
    }
    // The bound keeps both hex digits inside the text, and HexValue refuses lower-case digits, so
    // only the form ReportText writes decodes.
    const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    const auto decoded = static_cast<unsigned char>(high * 16 + low);
    if (decoded >= 0x20 && decoded != '%') return false;  // ReportText writes such a byte as it is
    bytes.push_back(static_cast<char>(decoded));
    i += 2;
  }
  return true;
}

std::string ReportLine(std::size_t position, std::string_view what, std::initializer_list<std::string_view> texts) {
  std::string line = std::to_string(position);
  line.append("\t").append(what);
  for (std::string_view text : texts) line.append("\t").append(ReportText(text));
  return line.append("\r\n");
}

std::string RecordLines(std::size_t position, const BookRecord& record) {
  std::string lines;
  for (std::size_t k = 0; k < record.fields.size(); ++k) {
    // An empty field gets no line, so it stays empty in the fresh record the parser builds.
    if (record.fields[k].empty()) continue;
    lines.append(ReportLine(position, kFieldLine, {std::to_string(k), record.fields[k]}));
  }
  for (const CreditRole& role : record.Roles) {
    lines.append(ReportLine(position, kRoleLine, {std::to_string(role.field), role.name, role.role}));
  }
  if (record.source == BookSource::kLibrary) lines.append(ReportLine(position, kSourceLine, {kLibrarySource}));
  return lines;
}

LookupReport ParseLookupReport(std::string_view text, std::size_t codeCount) {
  LookupReport report;
  std::vector<bool> fieldsSeen;  // of the last found book
  std::size_t number = 0;
  // A last line without CR LF is an error, while an empty text gives an empty report with no
  // error.
  for (std::size_t start = 0; start < text.size();) {
    ++number;
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      report.error = "line " + std::to_string(number) + ": no CR LF at its end";
      return report;
    }
    const std::string problem = ReadLine(text.substr(start, end - start), codeCount, fieldsSeen, report);
    if (!problem.empty()) {
      report.error = "line " + std::to_string(number) + ": " + problem;
      return report;
    }
    start = end + 2;
  }
  return report;
}

}  // namespace tarvo
