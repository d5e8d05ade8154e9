// Author credits: one credit line of the product page split into credit items.
//
// A credit item is one string: a one-digit role code, the name, then a role label (possibly
// empty), e.g. "3" + name + " [脚本]". Role code "0" means no role word was recognised.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

using CreditList = std::vector<std::string>;

// Appends the items of one prepared credit line to `credits`, in the order of the names.
void ParseAuthorCredits(std::string_view text, CreditList& credits);

// Hands the items of one prepared credit line to `take` one by one, in the order of the names,
// until `take` returns false (a line of a whole page holds a great many).
void ForEachAuthorCredit(std::string_view text, const std::function<bool(std::string&&)>& take);

}  // namespace tarvo
