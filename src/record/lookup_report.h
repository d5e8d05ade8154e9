// What our own host program learns of the codes that could not be looked up, beyond what the
// host contract carries (the host's functions only see addresses and files).
//
// When the environment variable names a file, the plug-in writes it at the end of each batch that
// got as far as its codes, by position in the list (from 1) and not by code text, so that the
// same code listed twice keeps each outcome apart. One line "<position>\t<what>\t<cause>\r\n":
//   kFoundCode    a book was found; the result lines are in the order of these lines
//   kSearchPage,  the code's page could not be downloaded or saved; cause is Shift-JIS, empty when
//   kProductPage  the host's own download failed (then only the host knows why)
//   kStoppedCode  the user's stop ended the batch during this code (the codes after it were not
//                 looked up)
//   kNoHitCode    the search page linked to no product, and gave no title itself
//   kNoTitleCode  the product page gave no title
//   kCachedCode   the code's page came from the page cache, or from the same code earlier in the
//                 list: no request was made for it (a second line for a position, beside its outcome)
// and, at position 0 (the batch, not a code):
//   kResultNotWritten  the result file could not be written: whatever is at its path is not this
//                      batch's (cause: the system's words, Shift-JIS)
// A found book's author credits follow its kFoundCode line, one line each in column order (Author1,
// Author2, then the lines of OtherAuthors), each name that is not all blank:
//   "<position>\t" kCreditLine "\t<name>\t<role word>\r\n"
// <name> is the credit as its column of the result line holds it (escaped as there: "$$" for a
// line break); <role word> is the credit rule's word as the page gives it ("イラスト", "原作",
// "翻訳"), empty for a plain author. Both are Shift-JIS; the role word holds no tab, so the last
// tab of the line ends the name. The result line keeps no role for most credits: an illustrator
// and an original author stand there as plain names.
// The Windows host never sets the variable.
#pragma once

namespace tarvo {

inline constexpr char kLookupReportVariable[] = "TARVO_LOOKUP_REPORT";
inline constexpr char kSearchPage[] = "search";
inline constexpr char kProductPage[] = "product";
inline constexpr char kFoundCode[] = "found";
inline constexpr char kStoppedCode[] = "stopped";
inline constexpr char kNoHitCode[] = "no-hit";
inline constexpr char kNoTitleCode[] = "no-title";
inline constexpr char kCachedCode[] = "cached";
inline constexpr char kCreditLine[] = "credit";
inline constexpr char kResultNotWritten[] = "result-not-written";

}  // namespace tarvo
