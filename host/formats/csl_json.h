// The found books as CSL-JSON, the bibliography format reference managers and citation
// processors read: one item of type "book" per found book.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "host/formats/book_fields.h"
#include "host/basics/lookup.h"

namespace tarvo::host {

// One item. Names are literal (the host keeps no family/given split); a reading goes with its
// name as a katakana transliteration under "multi", and the title's reading under the item's
// "multi" ("_keys" by variable). Each credit goes to the name variable of its role (CslVariable).
// A book from the library's catalogue names it as its "source".
nlohmann::ordered_json CslItem(const BookRecord& record);

// The CSL 1.0.2 name variable of a role word: "author" for a plain author (""), "illustrator",
// "original-author", "translator", "editor", "script-writer" for the words the README's table
// lists, "contributor" for any other word.
const char* CslVariable(std::string_view role);

// The array of the items of every found book, in the order of the output file.
std::string FormatCslJson(const BatchOutcome& outcome);

}  // namespace tarvo::host
