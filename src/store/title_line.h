// Title line analysis: the product page's heading line split into Title, Subtitle, Volume and
// Label of a book record.
#pragma once

#include <string_view>

#include "record/book_record.h"

namespace tarvo {

// The line is cleaned of markup first. Label is written only while it is empty; Volume is
// emptied by a line without any parenthesised group. `allowFallback`: when the analysis finds no
// title, hand the cleaned line to NormaliseTitle.
void ParseTitleLine(std::string_view line, bool allowFallback, BookRecord& book);

}  // namespace tarvo
