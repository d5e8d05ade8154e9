// Code lists as people have them: files saved by any editor, codes typed with a Japanese input
// method. This is mardel's side only; the plug-in receives plain ASCII codes, one a line.
#pragma once

#include <cstdint>
#include <functional>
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

// The codes of a list, in Shift-JIS as the plug-in takes them: the list read as CodeListReader
// reads it. Raises CodeListError as CodeListReader does.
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

// The most a code list may hold: a list that goes on (standard input that never ends) is refused
// here rather than filling the memory.
inline constexpr std::uint64_t kMaxCodeListBytes = std::uint64_t{64} << 20;

// A code list read as it comes, a part at a time, each code handed on as soon as its line is
// complete: memory holds one line, whatever the list's length. The encoding is that of
// CodeListText, told from the first bytes (a UTF-8 or UTF-16 byte-order mark) and, without a mark,
// line by line (a line that is valid UTF-8 is UTF-8, any other is code page 932). Lines end at
// CR LF, CR or LF; each is normalised by ToAsciiCodeCharacters, trimmed and loses its hyphens and
// spaces; blank lines and lines starting with '#' are skipped. Raises CodeListError, naming the
// line, for a NUL (the plug-in would take it for the list's end) as soon as it is read, and for
// a list longer than kMaxCodeListBytes as soon as it gets there.
class CodeListReader {
 public:
  using Each = std::function<void(ListedCode&& code)>;
  CodeListReader(std::string source, Each each) : source_(std::move(source)), each_(std::move(each)) {}

  // The next bytes of the list.
  void Add(std::string_view bytes);
  // The end of the list: its last line. Raises CodeListError for UTF-16 of an odd number of bytes.
  void Finish();

 private:
  enum class Form { kUndecided, kPlain, kUtf8Marked, kUtf16Little, kUtf16Big };
  void Decide();
  void AddPlain(std::string_view bytes);
  void AddUnit(char32_t unit);
  void AddCharacter(char32_t c);
  void LineBreak(bool cr);
  void EndLine();
  [[noreturn]] void RefuseNul() const;

  std::string source_;
  Each each_;
  Form form_ = Form::kUndecided;
  std::string head_;         // the first bytes, until the form is known
  std::string line_;         // the line so far: bytes (plain, UTF-8 marked) or UTF-8 (UTF-16)
  std::size_t number_ = 1;   // the line's number, from 1
  bool afterCr_ = false;     // an LF now ends no line: it is the second half of CR LF
  std::uint64_t total_ = 0;  // bytes so far
  int oddByte_ = -1;         // UTF-16: the first byte of a unit, waiting for its second
  char32_t high_ = 0;        // UTF-16: a high surrogate, waiting for its low one
};

// At most `characters` characters of UTF-8 text, "…" added when it was cut: for echoing what a
// user gave, however long it is.
std::string CutForEcho(std::string_view utf8, std::size_t characters = 40);

}  // namespace tarvo::host
