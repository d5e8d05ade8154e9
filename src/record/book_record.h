// The book record: everything learnt about the book being looked up, and its result line.
//
// A BookRecord holds the book of one code; the batch driver makes a fresh one per code and hands
// it to whatever fills it. Its text fields are Shift-JIS byte strings, an array in the column order
// of the result line (record/result_columns.h: two more columns, always empty, than fields).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/result_columns.h"

namespace tarvo {

// The role of a name in the author fields, beside the result line: the host's columns keep a
// label only for some roles (" [翻訳]"), and none for an illustrator or an original author.
struct CreditRole {
  int field = columns::kAuthor1;  // kAuthor1, kAuthor2, or kOtherAuthors (one of its lines)
  std::string name;               // as it stands in the field, or as that line of OtherAuthors
  std::string role;               // the role word of the credit; empty for a plain author
  friend bool operator==(const CreditRole&, const CreditRole&) = default;
};

// Where a book's fields came from: the store's pages, or the library's catalogue when the store
// gave no book for its code.
enum class BookSource { kStore, kLibrary };

struct BookRecord {
  std::int32_t Reserved = 0;  // never read or written; not part of the result line
  // The text fields in column order (0 to kFieldCount - 1), by field number: record[columns::kTitle].
  // The readings (kTitleKana, kAuthor1Kana, kAuthor2Kana) are half-width on output; kOtherAuthors
  // holds one credit per line, kDescription paragraphs separated by CR LF.
  std::array<std::string, columns::kFieldCount> fields;

  // Not part of the result line: the role of each name placed in Author1, Author2 and
  // OtherAuthors, in the order placed (normalise/authors.h). Names that are all blank have none.
  std::vector<CreditRole> Roles;

  // Not part of the result line either.
  BookSource source = BookSource::kStore;

  std::string& operator[](columns::Field field) { return fields[static_cast<std::size_t>(field)]; }
  const std::string& operator[](columns::Field field) const { return fields[static_cast<std::size_t>(field)]; }
  friend bool operator==(const BookRecord&, const BookRecord&) = default;
};

// Empties every text field and the roles, and makes the store the source; the leading integer
// is left alone.
void ClearFields(BookRecord& record);

// CR LF -> "$$", '"' -> "”", ',' -> "，", in this order.
std::string EscapeField(std::string_view value);

// A field's text as its column of the result line holds it: its lone lead bytes and NUL bytes left
// out (WholeCharacters), then escaped (EscapeField).
std::string ColumnText(std::string_view field);

// Replaces the readings (fields 2, 6 and 8) with their half-width form of at most 255 bytes, the
// form the host files them under.
void UseHalfWidthReadings(BookRecord& record);

// The result line of `record` (kColumnCount columns), its fields as they stand, each as its
// ColumnText. Whatever bytes the fields hold, the line holds whole characters only, and one column
// per field.
std::string ResultLine(const BookRecord& record);

// The comma-text rule: a column holding a byte 0x01-0x20, a quote or a comma is quoted, quotes
// inside doubled; columns joined by commas.
std::string JoinCommaText(const std::array<std::string, columns::kColumnCount>& columns);

}  // namespace tarvo
