// A found book as other catalogues want it: typed fields made from the record the plug-in built.
// One table (BookFields) names each field of the JSON object "book" and of the CSV row, its type
// and how its value is made; JSON, CSV and the check against docs/book.schema.json all read it.
// All text is UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/book_record.h"

namespace tarvo::host {

struct BookAuthor {
  std::string name;     // without its role label
  std::string reading;  // full-width katakana; empty when unknown
  std::string role;     // the role word as the page gives it ("イラスト", "翻訳"); empty for a plain author
};

// An author's credit as the host keeps it, "name [role]", split; "[編・著]" and "その他" too.
BookAuthor SplitCredit(std::string_view credit);

// Half-width katakana (and their sound marks) as full-width katakana; everything else as it is.
std::string ToFullWidthKatakana(std::string_view utf8);

// Field `field` of `record` in UTF-8 as its column of the result line shows it (ColumnText), with
// the line breaks written there as "$$" restored as "\n".
std::string BookText(const BookRecord& record, columns::Field field);

// The typed values of a record, each made the one way the table and CSL-JSON both use.
namespace typed {
std::optional<std::string> Isbn13(const BookRecord& record);  // none when the ISBN is no valid ISBN
std::optional<std::string> Isbn10(const BookRecord& record);  // only for 978 ISBNs
std::string Title(const BookRecord& record);
std::string Subtitle(const BookRecord& record);
std::string Volume(const BookRecord& record);
std::optional<long long> VolumeNumber(const BookRecord& record);  // when the volume is all digits
// The first, the second, then the further credits. A credit's role is the role word of its credit
// rule (the record's Roles); a credit without one keeps the label of its field.
std::vector<BookAuthor> Authors(const BookRecord& record);
std::string Publisher(const BookRecord& record);
std::string Label(const BookRecord& record);
std::optional<std::string> Published(const BookRecord& record);  // YYYY-MM-DD, YYYY-MM or YYYY
std::optional<long long> PriceYen(const BookRecord& record);
std::optional<long long> Pages(const BookRecord& record);
std::string Size(const BookRecord& record);
std::string Description(const BookRecord& record);  // paragraphs joined by "\n"
std::string CoverUrl(const BookRecord& record);
std::string PageUrl(const BookRecord& record);
std::string TitleReading(const BookRecord& record);  // full-width katakana; empty when unknown
std::string_view Source(const BookRecord& record);   // "store" or "library"
}  // namespace typed

// The JSON type of a field, and so its CSV cell and its schema.
enum class FieldType {
  kText,          // a string; the cell is the string
  kTextOrNull,    // a string or null; null's cell is empty
  kWholeOrNull,   // an integer or null; the cell is its decimal digits, or empty
  kAuthors,       // an array of {name, reading, role}; the cell is "name (role) / name"
};

struct BookField {
  std::string_view key;  // the JSON key, and the CSV heading
  FieldType type;
  nlohmann::ordered_json (*value)(const BookRecord& record);  // of that type
};

// The fields of "book" and of the CSV row, in order.
std::span<const BookField> BookFields();

// The JSON object "book" (see docs/book.schema.json).
nlohmann::ordered_json BookJson(const BookRecord& record);

// The typed columns of a CSV row: the headings, and the cells of one book (not yet quoted).
std::vector<std::string_view> BookCsvHeadings();
std::vector<std::string> BookCsvCells(const BookRecord& record);

}  // namespace tarvo::host
