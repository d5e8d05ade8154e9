/*
 * Byte-string helpers for text in a double-byte encoding, where IsLeadByte marks the first byte of
 * a two-byte character and every other byte stands alone. Searches and replacements go through
 * FindChar, so a pattern only matches where a character starts and never inside one. Trimming,
 * cutting and line splitting work on bytes, but they keep whole characters where they cut. Each
 * function leaves its input as it was and returns a new string, except ReplaceAllIn, which changes
 * its argument.
 */
#include "page/text.h"

#include <algorithm>

namespace tarvo {

std::size_t FindBytes(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty() || from > text.size()) return npos;
  return text.find(pattern, from);
}

std::size_t FindLastBytes(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return npos;
  return text.rfind(pattern);
}

// `from` must itself start a character. An empty pattern finds nothing.
std::size_t FindChar(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty()) return npos;
  std::size_t boundary = from;  // an offset known to start a character, at or before `hit`
  std::size_t hit = text.find(pattern, from);
  while (hit != npos) {
    // A byte that cannot lead a character ends one, so only the run of lead-byte values right
    // before `hit` (back to the known boundary) decides: an even run ends on a boundary.
    std::size_t run = hit;
    while (run > boundary && IsLeadByte(text[run - 1])) --run;
    // Example: a lead byte, a lead byte, then `hit` gives a run of 2, so the two bytes form one
    // character and `hit` starts the next. A lead byte then `hit` gives a run of 1, so `hit` is
    // that character's second byte.
    if ((hit - run) % 2 == 0) return hit;
    boundary = hit + 1;  // `hit` is the trail byte of a character
    hit = text.find(pattern, hit + 1);
  }
  return npos;
}

namespace {

// ASCII letters compare without case and every other byte compares exactly. The caller has already
// checked that `pattern` fits at `at`.
bool EqualIgnoreCaseAt(std::string_view text, std::size_t at, std::string_view pattern) {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    unsigned char a = static_cast<unsigned char>(text[at + k]);
    unsigned char b = static_cast<unsigned char>(pattern[k]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// An empty or absent pattern returns a copy. The search resumes after each replaced match, so text
// inserted from `with` is never searched again: replacing "a" with "aa" in "aa" gives "aaaa".
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with) {
  std::size_t hit = FindChar(text, pattern);
  if (hit == npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  while (hit != npos) {
    out.append(text.substr(done, hit - done));
    out.append(with);
    done = hit + pattern.size();
    hit = FindChar(text, pattern, done);
  }
  out.append(text.substr(done));
  return out;
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern, std::string_view with) {
  if (pattern.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // bytes of `text` before this are in `out`
  const auto first = static_cast<unsigned char>(pattern[0]);
  // A first byte that is an ASCII letter can match in either case, so the walk must look at every
  // character. Any other first byte lets FindChar jump straight to it.
  const bool letter = (first | 0x20) >= 'a' && (first | 0x20) <= 'z';
  std::size_t i = 0;
  while (i < text.size()) {
    if (!letter) {
      // Only a character that is the pattern's first byte can begin a match: go straight to
      // the next one (on a character boundary, as the walk would reach it).
      i = FindChar(text, pattern.substr(0, 1), i);
      if (i == npos) break;
    }
    if (i + pattern.size() <= text.size() && EqualIgnoreCaseAt(text, i, pattern)) {
      out.append(text.substr(copied, i - copied));
      out.append(with);
      i += pattern.size();
      copied = i;
      continue;
    }
    // Stepping two bytes over a lead byte keeps `i` on character starts, so the trail byte of a
    // character is never taken as the start of a match. Example: "aXbx" with "x" replaced by "y"
    // gives "ayby".
    i += IsLeadByte(text[i]) ? 2 : 1;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

std::string RemoveAll(std::string_view text, std::string_view pattern) { return ReplaceAll(text, pattern, {}); }

void ReplaceAllIn(std::string& text, std::string_view pattern, std::string_view with) {
  // The string is rebuilt only when the pattern occurs.
  if (FindChar(text, pattern) != npos) text = ReplaceAll(text, pattern, with);
}

namespace {
// Space and every control byte below it, NUL included, count as blank.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }
}  // namespace

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string TrimLeft(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && IsTrimmed(text[b])) ++b;
  return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && IsTrimmed(text[e - 1])) --e;
  return std::string(text.substr(0, e));
}

std::string CopyRange(std::string_view text, std::size_t from, std::size_t count) {
  // A start at or past the end gives an empty string. A `count` that reaches past the end is cut
  // to what is there.
  if (from >= text.size()) return {};
  return std::string(text.substr(from, count));
}

namespace {
// The end of the last whole character within the first `maxBytes` bytes.
std::size_t WholeCharactersEnd(std::string_view text, std::size_t maxBytes) {
  const std::size_t limit = std::min(maxBytes, text.size());
  std::size_t i = 0;
  // Example: "a" then a two-byte character, with `maxBytes` 2. `i` goes from 0 to 1, and the next
  // character would end at 3 > 2, so 1 is returned and the split character is left out.
  while (i < limit) {
    const std::size_t next = i + (IsLeadByte(text[i]) ? 2 : 1);
    if (next > limit) break;
    i = next;
  }
  return i;
}
}  // namespace

std::string CutToCharacters(std::string_view text, std::size_t maxBytes) {
  return std::string(text.substr(0, WholeCharactersEnd(text, maxBytes)));
}

// A lead byte left alone at the very end is dropped. Text that ends on a whole character comes
// back unchanged.
std::string DropCutCharacter(std::string_view text) { return CutToCharacters(text, text.size()); }

std::string BeforeFirst(std::string_view text, std::string_view sep) {
  const std::size_t p = FindBytes(text, sep);
  // A missing separator gives an empty string here, whereas AfterFirst gives the whole text. Both
  // search by bytes, not by character.
  return p == npos ? std::string() : std::string(text.substr(0, p));
}

std::string AfterFirst(std::string_view text, std::string_view sep) {
  const std::size_t p = FindBytes(text, sep);
  return p == npos ? std::string(text) : std::string(text.substr(p + sep.size()));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

LineList SplitLines(std::string_view text) {
  LineList lines;
  std::size_t start = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    // CR, LF and CR LF each end one line, so "a\r\n\nb" gives "a", "", "b". A terminator at the
    // very end adds no empty line, and empty text gives no lines.
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const LineList& lines) {
  std::size_t total = 0;
  // The +2 is for the CR LF that follows every line, the last one included, so the reserve is
  // exact.
  for (const auto& l : lines) total += l.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& l : lines) {
    out.append(l);
    out.append("\r\n");
  }
  return out;
}

}  // namespace tarvo
