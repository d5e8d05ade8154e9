// Shift-JIS text primitives over byte strings.
//
// A text is a std::string of code page 932 bytes: 0x81-0x9F and 0xE0-0xFC are lead bytes that
// begin a two-byte character, every other byte is a character of its own. Positions count bytes.
// All functions take views and return new strings; none keeps state. Offsets are 0-based here;
// npos means "not found".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sjis/sjis.h"

namespace tarvo {

inline constexpr std::size_t npos = std::string_view::npos;

// First offset of `pattern` in `text`, byte by byte (may start on a trail byte). Empty pattern: npos.
std::size_t FindBytes(std::string_view text, std::string_view pattern, std::size_t from = 0);
// Last offset of `pattern` in `text`, byte by byte. Empty pattern: npos.
std::size_t FindLastBytes(std::string_view text, std::string_view pattern);
inline bool ContainsBytes(std::string_view text, std::string_view pattern) {
  return FindBytes(text, pattern) != npos;
}

// First offset of `pattern` that begins on a character boundary, at or after `from` (which must
// itself be a boundary). Empty pattern: npos.
std::size_t FindChar(std::string_view text, std::string_view pattern, std::size_t from = 0);

// Every non-overlapping occurrence found by FindChar, left to right, replaced; the inserted text
// is not searched again.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with);
// Same, comparing ASCII letters without regard to case.
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern, std::string_view with);
// ReplaceAll(text, pattern, "").
std::string RemoveAll(std::string_view text, std::string_view pattern);
// True when the text holds the pattern of one of the replacements (byte search): without one,
// ReplaceEach gives the text unchanged.
bool HoldsAnyPattern(std::string_view text, std::span<const Replacement> replacements);
// ReplaceAll of each replacement in turn, in the order given; the text is copied again only for
// a pattern it holds (chains of replacements over long texts mostly find nothing).
std::string ReplaceEach(std::string_view text, std::span<const Replacement> replacements);
// Same, over a text the caller gives up: with no pattern in it, the text itself comes back.
std::string ReplaceEach(std::string&& text, std::span<const Replacement> replacements);
// RemoveAll of each pattern in turn, likewise copying only for a pattern the text holds.
std::string RemoveEach(std::string_view text, std::initializer_list<std::string_view> patterns);

// ReplaceEach over a text handed over a piece at a time, without the whole text or a copy of it
// for each replacement: Feed appends to `out` what is settled so far, Finish the rest. The
// pieces fed, then Finish, give exactly ReplaceEach of their concatenation.
class ReplaceChain {
 public:
  explicit ReplaceChain(std::span<const Replacement> replacements);
  void Feed(std::string_view piece, std::string& out);
  void Finish(std::string& out);

 private:
  struct Step {
    Replacement r;
    std::string pending;  // text not settled yet, from a character boundary
    void Feed(std::string_view piece, bool last, std::string& out);
  };
  void Run(std::string_view piece, bool last, std::string& out);
  std::vector<Step> steps_;
  std::string buffers_[2];  // what one step hands the next
};

// Bytes of value 0x20 or less removed at both ends / the left end / the right end. A full-width
// space (0x81 0x40) is never removed.
std::string Trim(std::string_view text);
// Same, trimming a text the caller gives up where it stands.
std::string Trim(std::string&& text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// The bytes [from, from + count) of `text`, clipped to the text: never reads outside it.
std::string CopyRange(std::string_view text, std::size_t from, std::size_t count = npos);

// At most `maxBytes` bytes of `text`, cut at the last whole character that fits: a two-byte
// character is never split.
std::string CutToCharacters(std::string_view text, std::size_t maxBytes);
// The text without its lone lead bytes (sjis.h) and its NUL bytes: whole characters only, so a
// reader that takes a lead byte and whatever follows it as one character reads it as we do.
std::string WholeCharacters(std::string_view text);

// Bytes before / after the first occurrence (byte search) of `sep`. Before: the empty text when
// `sep` is absent. After: the whole text when `sep` is absent.
std::string BeforeFirst(std::string_view text, std::string_view sep);
std::string AfterFirst(std::string_view text, std::string_view sep);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// A text split into lines at CR LF, lone CR and lone LF; a terminator at the very end adds no
// empty line, an empty line in the middle is a line of its own.
using LineList = std::vector<std::string>;
LineList SplitLines(std::string_view text);
// The text of a line list: each line followed by CR LF.
std::string JoinLines(const LineList& lines);

}  // namespace tarvo
