// The host's book-code check: which codes the store's search takes.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::host {

// Hyphens and spaces removed, then one of these forms:
//   10: ISBN-10 (check digit 0-9 or X);       13: ISBN-13 (978/979, check digit);
//   18: ISBN-10 + classification code (4 digits) + price (4 digits);
//   26: ISBN-13 + second barcode ("192", classification code, 5-digit price, check digit).
// Returns the book's ISBN-13, or the empty text when the code is none of these or a check
// digit is wrong.
std::string CheckBookCode(std::string_view code);

// What CheckBookCode makes of a code, and why it refuses one. `reason` is empty for a valid
// code, else one of: "bad character "c" at column N" (N counts the characters of `code`,
// hyphens and spaces included), "wrong length: N characters (10, 13, 18 or 26 expected)",
// "not an ISBN: begins with NNN (978 or 979 expected)", "second barcode does not begin with
// 192", "check digit should be D" (or "second barcode: check digit should be D").
struct CodeVerdict {
  std::string isbn13;  // the book's ISBN-13; empty when the code is refused
  std::string reason;
  bool Valid() const { return reason.empty(); }
};
CodeVerdict ExplainBookCode(std::string_view code);

// The ISBN-10 of a valid ISBN-13 that begins with 978.
std::string Isbn13To10(std::string_view isbn13);

// `code` without hyphens and spaces.
std::string WithoutSeparators(std::string_view code);

}  // namespace tarvo::host
