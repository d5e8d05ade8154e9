// The result line's layout, the host's contract, written once: the record's fields in column
// order with the names mardel shows them by, and the two empty columns of the line (kFieldCount
// fields, kColumnCount columns). The record is an array indexed by Field; the store texts' fields
// and mardel's host fields read the names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvo::columns {

// Field numbers of the named fields and of the two that private mode writes; the plug-in keeps
// the others empty.
enum Field : int {
  kIsbn = 0,
  kTitle = 1,
  kTitleKana = 2,
  kSubtitle = 3,
  kVolume = 4,
  kAuthor1 = 5,
  kAuthor1Kana = 6,
  kAuthor2 = 7,
  kAuthor2Kana = 8,
  kOtherAuthors = 9,
  kCCode = 10,
  kPublisher = 12,
  kLabel = 13,
  kBookSize = 15,
  kPageUrl = 16,
  kPrivateField17 = 17,  // written only by private mode; no name of its own
  kPrivateField18 = 18,  // the same
  kPurchase = 19,
  kPrice = 20,
  kTax = 21,
  kTaxAgain = 23,
  kPubYear = 24,
  kPubMonth = 25,
  kPubDay = 26,
  kPages = 34,
  kDescription = 35,
  kImageUrl = 36,
  kReadState = 44,
  kAuthor1Note = 63,
};

inline constexpr int kFieldCount = 66;
inline constexpr std::size_t kColumnCount = 68;
// An empty column follows each of these fields.
inline constexpr int kEmptyColumnAfter[] = {18, 38};
static_assert(kFieldCount + std::size(kEmptyColumnAfter) == kColumnCount);

struct NamedField {
  std::string_view name;
  Field field;
};

// Every named field, in column order.
inline constexpr NamedField kNamedFields[] = {
    {"ISBN", kIsbn},           {"Title", kTitle},         {"TitleKana", kTitleKana},     {"Subtitle", kSubtitle},
    {"Volume", kVolume},       {"Author1", kAuthor1},     {"Author1Kana", kAuthor1Kana}, {"Author2", kAuthor2},
    {"Author2Kana", kAuthor2Kana}, {"OtherAuthors", kOtherAuthors}, {"CCode", kCCode}, {"Publisher", kPublisher},
    {"Label", kLabel},         {"BookSize", kBookSize},   {"PageURL", kPageUrl},         {"Purchase", kPurchase},
    {"Price", kPrice},         {"Tax", kTax},             {"TaxAgain", kTaxAgain},       {"PubYear", kPubYear},
    {"PubMonth", kPubMonth},   {"PubDay", kPubDay},       {"Pages", kPages},             {"Description", kDescription},
    {"ImageURL", kImageUrl},   {"ReadState", kReadState}, {"Author1Note", kAuthor1Note},
};

// The column of the result line that holds field `field` (0 to 65).
constexpr std::size_t ColumnOf(int field) {
  std::size_t column = static_cast<std::size_t>(field);
  for (int after : kEmptyColumnAfter) column += field > after ? 1 : 0;
  return column;
}

// The name of field `field`; empty for a field the plug-in keeps empty.
constexpr std::string_view NameOf(int field) {
  for (const NamedField& f : kNamedFields) {
    if (f.field == field) return f.name;
  }
  return {};
}

}  // namespace tarvo::columns
