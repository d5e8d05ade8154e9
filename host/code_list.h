// Code lists as people have them: files saved by any editor, codes typed with a Japanese input
// method. This is mardel's side only; the plug-in receives plain ASCII codes, one a line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::host {

// A list that cannot be read as codes; what() says why and where.
class CodeListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a list in UTF-8: a UTF-8 byte-order mark removed; with a UTF-16 byte-order mark
// (little- or big-endian) decoded from UTF-16; text that is not valid UTF-8 read as code page
// 932 (what a Japanese Windows editor saves as "ANSI"). `source` names the list in messages.
// Raises CodeListError for UTF-16 of an odd number of bytes.
std::string CodeListText(std::string_view bytes, std::string_view source);

// Full-width digits (０-９) and X, the hyphens and dashes － ー ‐ − and the ideographic space
// as their ASCII forms; everything else as it is.
std::string ToAsciiCodeCharacters(std::string_view utf8);

// The codes of a list, in Shift-JIS as the plug-in takes them: the text as CodeListText reads
// it, split into lines (CR LF, CR or LF), each normalised by ToAsciiCodeCharacters, trimmed
// and without hyphens and spaces; blank lines and lines starting with '#' skipped. Raises
// CodeListError, naming the line, for a NUL byte: the plug-in would take it for the list's end.
std::vector<std::string> CodesOfList(std::string_view bytes, std::string_view source);

// The same codes with where they stand: `line` counts from 1 in the list; `text` is the line as
// the user typed it, in UTF-8, normalised by ToAsciiCodeCharacters and trimmed (hyphens and
// spaces kept, so that a column of it is a column the user sees).
struct ListedCode {
  std::string code;
  std::string text;
  std::size_t line = 0;
};
std::vector<ListedCode> ListedCodesOf(std::string_view bytes, std::string_view source);

// At most `characters` characters of UTF-8 text, "…" added when it was cut: for echoing what a
// user gave, however long it is.
std::string CutForEcho(std::string_view utf8, std::size_t characters = 40);

}  // namespace tarvo::host
