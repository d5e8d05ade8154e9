// What mardel prints for other programs and for a terminal: CSV cells a spreadsheet would run as
// formulas, and control characters that a terminal would obey.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/basics/comma_text.h"
#include "host/formats/book_fields.h"
#include "host/formats/report.h"
#include "platform/platform.h"
#include "platform/visible_text.h"
#include "sjis/literal.h"
#include "sjis/text.h"

namespace tarvo::test_support {
namespace {

// A found book whose title, label, author and description are `text` (Shift-JIS), under `code`.
host::BatchOutcome FoundBook(const std::string& code, std::string_view text) {
  host::BatchOutcome outcome;
  outcome.outputWritten = true;
  BookRecord& record = outcome.records.emplace_back();
  record[columns::kIsbn] = "9784861203312";
  for (const columns::Field f : {columns::kTitle, columns::kLabel, columns::kAuthor1, columns::kDescription}) {
    record[f] = std::string(text);
  }
  record[columns::kPages] = "448";
  outcome.rows.push_back(host::SplitCommaText(ResultLine(record)));
  host::CodeOutcome& c = outcome.codes.emplace_back();
  c.code = code;
  c.status = host::CodeStatus::kFound;
  return outcome;
}

// The cells of the second CSV line (the book's row), as written (quotes kept).
std::vector<std::string> CsvCells(const std::string& csv) {
  const LineList lines = SplitLines(csv);
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (char c : lines.at(1)) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell.push_back(c);
    }
  }
  cells.push_back(cell);
  return cells;
}

TEST(Csv, CellsASpreadsheetWouldRunAsFormulasBeginWithAQuote) {
  struct Case {
    std::string text;      // the title, label, author and description (UTF-8)
    std::string expected;  // its CSV cell
  };
  const Case cases[] = {
      {"=1+1 の本", "'=1+1 の本"},
      {"+81 3", "'+81 3"},
      {"-1", "'-1"},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"\tTAB", "'\tTAB"},
      {"\rCR", "\"'\rCR\""},          // quoted as before, for its CR
      // A field's quotes and commas are the host's full-width forms, as its column holds them.
      {"=HYPERLINK(\"x\",\"y\")", "'=HYPERLINK(”x”，”y”)"},
      {"a=1", "a=1"},                 // only the first character counts
      {"霧の港町", "霧の港町"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string csv = host::FormatCsv(FoundBook("9784861203312", platform::Utf8ToCp932(c.text)));
    const std::vector<std::string> cells = CsvCells(csv);
    const std::vector<std::string_view> headings = host::BookCsvHeadings();
    const auto cellOf = [&](std::string_view name) {
      for (std::size_t k = 0; k < headings.size(); ++k) {
        if (headings[k] == name) return cells.at(5 + k);
      }
      return std::string("?");
    };
    if (c.text.find('\r') != std::string::npos) {  // a line break of its own to the reader above
      EXPECT_NE(csv.find("," + c.expected + ","), std::string::npos) << csv;
      continue;
    }
    EXPECT_EQ(cellOf("description"), c.expected);
    if (c.text[0] != '\t' && c.text[0] != '\r') {  // the others lose blanks at either end
      EXPECT_EQ(cellOf("title"), c.expected);
      EXPECT_EQ(cellOf("label"), c.expected);
      EXPECT_EQ(cellOf("authors"), c.expected);
    }
    EXPECT_EQ(cellOf("pages"), "448");  // a number of mardel's own is no formula
    EXPECT_EQ(cellOf("priceYen"), "");
  }
  // A code as typed is a text cell too, quoted when it holds a quote or a comma.
  EXPECT_EQ(CsvCells(host::FormatCsv(FoundBook("-9784861203312", "x"))).at(1), "'-9784861203312");
  EXPECT_EQ(CsvCells(host::FormatCsv(FoundBook("=HYPERLINK(\"x\",\"y\")", "x"))).at(1),
            "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"");
  // JSON keeps the value as it is.
  EXPECT_NE(host::FormatJson(FoundBook("9784861203312", "=1+1")).find("\"title\": \"=1+1\""), std::string::npos);
}

TEST(Terminal, ControlCharactersAreShownNotObeyed) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain 霧の港町", "plain 霧の港町"},
      {"\x1b]0;title\x07", "\\u001b]0;title\\u0007"},
      {"a\x7f" "b", "a\\u007fb"},
      {"C1 \xC2\x9b" "2J \xC2\x85", "C1 \\u009b2J \\u0085"},
      {"\xC2\xA0nbsp stays", "\xC2\xA0nbsp stays"},
      {"tab\tand\nline feed stay, CR does not\r", "tab\tand\nline feed stay, CR does not\\u000d"},
      {std::string("NUL\0", 4), "NUL\\u0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::VisibleControlCharacters(c.text), c.shown);

  // The table and the summary of a batch whose page held them.
  const host::BatchOutcome outcome = FoundBook("9784861203312", "\x1b]0;x\x07T");
  const std::string table = host::FormatTable(outcome);
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
  EXPECT_NE(table.find("\\u001b]0;x\\u0007T"), std::string::npos) << table;
  host::BatchOutcome failed;
  host::CodeOutcome& c = failed.codes.emplace_back();
  c.code = "978\x1b[2J";
  c.status = host::CodeStatus::kProductNotLoaded;
  c.cause = "HTTP 500 \x1b[31mred";
  EXPECT_EQ(host::FormatSummary(failed),
            "found 0 of 1\n  not found: 978\\u001b[2J: product page could not be downloaded: HTTP 500 \\u001b[31mred\n");
}

}  // namespace
}  // namespace tarvo::test_support
