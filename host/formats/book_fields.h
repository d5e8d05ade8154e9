// A found book as other catalogues want it: typed fields read from one of the host's result
// lines (68 Shift-JIS columns), and the host's columns by name. All text is UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/basics/lookup.h"

namespace tarvo::host {

struct BookAuthor {
  std::string name;     // without its role label
  std::string reading;  // full-width katakana; empty when unknown
  std::string role;     // the role word as the page gives it ("イラスト", "翻訳"); empty for a plain author
};

struct TypedBook {
  std::string isbn13;                 // empty when the ISBN column is no valid ISBN
  std::optional<std::string> isbn10;  // only for 978 ISBNs
  std::string title, subtitle, volume;
  std::optional<long long> volumeNumber;  // when the volume is all digits
  std::vector<BookAuthor> authors;        // the first, the second, then the further credits
  std::string publisher, label;
  std::optional<std::string> published;  // YYYY-MM-DD, YYYY-MM or YYYY
  std::optional<long long> priceYen, pages;
  std::string size, description, coverUrl, pageUrl;  // description: paragraphs joined by "\n"
};

// The typed book of a result line (a short line reads as empty columns). An author's role is the
// role word the plug-in reported for that credit (`credits`, matched by the credit's text); a
// credit it did not report, or reported as a plain author, keeps the label of its column.
TypedBook TypedBookOfRow(const std::vector<std::string>& row, const std::vector<ReportedCredit>& credits = {});

// An author's credit as the host keeps it, "name [role]", split; "[編・著]" and "その他" too.
BookAuthor SplitCredit(std::string_view credit);

// Half-width katakana (and their sound marks) as full-width katakana; everything else as it is.
std::string ToFullWidthKatakana(std::string_view utf8);

// The JSON object "book" (see docs/book.schema.json).
nlohmann::ordered_json BookJson(const TypedBook& book);
// The 68 columns by name: the named fields by their names, the others as "Column<N>" (N from 1).
nlohmann::ordered_json HostFieldsJson(const std::vector<std::string>& row);

// The typed columns of a CSV row: the headings, and the cells of one book (not yet quoted).
const std::vector<std::string_view>& BookCsvHeadings();
std::vector<std::string> BookCsvCells(const TypedBook& book);

}  // namespace tarvo::host
