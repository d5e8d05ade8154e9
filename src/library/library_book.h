// A record of the library's catalogue as a book in the host's conventions, and the readings it
// lends a book that the store gave.
#pragma once

#include <string_view>
#include <vector>

#include "dictionaries/dictionaries.h"
#include "library/catalogue.h"
#include "record/book_record.h"

namespace tarvo {

// True when one of the record's ISBNs is `isbn` (Shift-JIS digits, 10 or 13, an ISBN-10's check
// character "X" or "x"): hyphens and spaces left out, an ISBN-10 and its ISBN-13 compared as one.
bool RecordCarriesIsbn(const CatalogueRecord& record, std::string_view isbn);

// The record that answers for `isbn`: the first that carries it, else the first; nullptr when
// there is none.
const CatalogueRecord* ChooseRecord(const std::vector<CatalogueRecord>& records, std::string_view isbn);

// Fills `book` from `record` as the product page fills a store book: title and subtitle, volume
// (the title rules' volume forms), the title reading, authors with their roles (the store's role
// words, read from the statement of responsibility) and readings (the author dictionary first,
// the record's readings else), publisher (as a page's publisher, the record's replaces the one
// the publisher dictionary gave before the lookup), label (the series title; the driver applies
// the label dictionary as for every book), release date, price, size, pages and the record's
// page. The cover is emptied, and the book's source is the library. Fields the record does not
// give are left as they are. Readings go in as the record gives them; UseHalfWidthReadings
// brings them to the host's form later, as for a store book.
void FillBookFromRecord(const CatalogueRecord& record, const Dictionaries& dictionaries, BookRecord& book);

// Fills the empty readings of a store's `book` from `record`: the title reading when the record
// carries `isbn`; an author's reading when a creator's name (spaces, commas and life dates
// removed) is that author's name (spaces removed). No other field changes.
void FillReadingsFromRecord(const CatalogueRecord& record, std::string_view isbn, const Dictionaries& dictionaries,
                            BookRecord& book);

}  // namespace tarvo
