// The found books as CSL-JSON, the bibliography format reference managers and citation
// processors read: one item of type "book" per found book.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "host/book_fields.h"
#include "host/lookup.h"

namespace tarvo::host {

// One item. Names are literal (the host keeps no family/given split); a reading goes with its
// name as a katakana transliteration under "multi". Translators, illustrators and editors go
// to their own variables; every other credit stays in "author".
nlohmann::ordered_json CslItem(const TypedBook& book);

// The array of the items of every found row, in the order of the output file.
std::string FormatCslJson(const BatchOutcome& outcome);

}  // namespace tarvo::host
