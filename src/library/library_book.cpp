#include "library/library_book.h"

namespace tarvo {

bool RecordCarriesIsbn(const CatalogueRecord&, std::string_view) { return false; }

const CatalogueRecord* ChooseRecord(const std::vector<CatalogueRecord>& records, std::string_view) {
  return records.empty() ? nullptr : &records.front();
}

void FillBookFromRecord(const CatalogueRecord&, const Dictionaries&, BookRecord&) {}

void FillReadingsFromRecord(const CatalogueRecord&, std::string_view, const Dictionaries&, BookRecord&) {}

}  // namespace tarvo
