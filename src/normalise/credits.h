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

// The same, each item with the role word of the rule that decided its role, as the page words it
// ("イラスト", "原作", "作画", "翻訳", "編"; Shift-JIS, in static storage). The word is empty for a
// plain author: a credit of "著" or one without a role word. Role codes 1 and 2 carry no label,
// so only the word tells an illustrator or an original author from the author.
void ForEachAuthorCreditAndRole(std::string_view text,
                                const std::function<bool(std::string&&, std::string_view role)>& take);

}  // namespace tarvo
