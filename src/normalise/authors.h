// Author assignment: credit items into the author fields of a book record, spelled as the host's
// author dictionary has them.
#pragma once

#include <string_view>

#include "dictionaries/dictionaries.h"
#include "normalise/credits.h"
#include "record/book_record.h"

namespace tarvo {

// The first two distinct names go to Author1 / Author2 (with readings; Author1Note from the
// dictionary), every further distinct name becomes a line of OtherAuthors.
// Per item: a reading in "［］" is taken out of the name (with anything after it); a name the
// author dictionary lists under its key form takes the dictionary's name, reading and note; a
// name already contained in Author1, Author2 or OtherAuthors is skipped. The slots allow
// each destination; `otherPrefix` goes before each further credit. OtherAuthors ends trimmed.
struct AuthorSlots {
  bool first = true;
  bool second = true;
  bool others = true;
  std::string_view otherPrefix;
};
void AssignAuthors(const CreditList& credits, const DictionaryFile& authorDictionary, const AuthorSlots& slots,
                   BookRecord& book);

}  // namespace tarvo
