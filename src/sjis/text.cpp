#include "sjis/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace tarvo {

namespace {

// A text longer than this is long: chains of replacements take it a block of this size at a
// time (ReplaceChain), and a replacement that makes it grow counts its matches first.
constexpr std::size_t kLongText = 64 * 1024;

// The first occurrence of `pattern` (two bytes or more) in `text` at or after `from`, by the
// Horspool skip: the text byte under the pattern's last byte says how far the pattern can move.
std::size_t SkipSearch(std::string_view text, std::string_view pattern, std::size_t from) {
  const std::size_t m = pattern.size();
  std::array<std::size_t, 256> skip;
  skip.fill(m);
  for (std::size_t k = 0; k + 1 < m; ++k) skip[static_cast<unsigned char>(pattern[k])] = m - 1 - k;
  const char last = pattern[m - 1];
  const char* t = text.data();
  for (std::size_t i = from; i + m <= text.size(); i += skip[static_cast<unsigned char>(t[i + m - 1])]) {
    if (t[i + m - 1] == last && std::memcmp(t + i, pattern.data(), m - 1) == 0) return i;
  }
  return npos;
}

// A stop of a scan for one byte of the pattern that does not find it there. Scans stop at every
// byte equal to the one they look for; once those stops come thick (a line of "<" searched for
// "<br>"), another way is taken.
bool TooManyStops(std::size_t stops, std::size_t scanned) { return stops >= 32 && stops * 8 > scanned; }

// Byte search for a pattern of one byte or more: the library's scan for the pattern's first
// byte, else for its last byte, else the Horspool skip, so that a text made of one of the
// pattern's bytes costs no more than another.
std::size_t Search(std::string_view text, std::string_view pattern, std::size_t from) {
  const std::size_t m = pattern.size();
  if (from > text.size() || text.size() - from < m) return npos;
  if (m == 1) return text.find(pattern[0], from);
  const char* t = text.data();
  const std::size_t starts = text.size() - m + 1;  // positions where the pattern fits
  std::size_t stops = 0;
  std::size_t i = from;
  while (true) {
    if (i >= starts) return npos;
    const void* hit = std::memchr(t + i, pattern[0], starts - i);
    if (hit == nullptr) return npos;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - t);
    if (std::memcmp(t + i + 1, pattern.data() + 1, m - 1) == 0) return i;
    ++i;
    if (TooManyStops(++stops, i - from)) break;
  }
  // By the last byte: `e` runs over the places where the pattern would end.
  const std::size_t resumed = i;
  stops = 0;
  for (std::size_t e = i + m - 1; e < text.size();) {
    const void* hit = std::memchr(t + e, pattern[m - 1], text.size() - e);
    if (hit == nullptr) return npos;
    e = static_cast<std::size_t>(static_cast<const char*>(hit) - t);
    if (std::memcmp(t + e + 1 - m, pattern.data(), m - 1) == 0) return e + 1 - m;
    ++e;
    if (TooManyStops(++stops, e - resumed)) return SkipSearch(text, pattern, e + 1 - m);
  }
  return npos;
}

}  // namespace

std::size_t FindBytes(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty() || from > text.size()) return npos;
  return Search(text, pattern, from);
}

std::size_t FindLastBytes(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return npos;
  return text.rfind(pattern);
}

std::size_t FindChar(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty()) return npos;
  std::size_t boundary = from;  // an offset known to start a character, at or before `hit`
  std::size_t hit = Search(text, pattern, from);
  while (hit != npos) {
    // A byte that cannot lead a character ends one, and two lead-byte values make a character
    // (a lead byte is a trail byte too), so only the run of lead-byte values right before `hit`
    // (back to the known boundary) decides: an even run ends on a boundary, and so does an odd
    // one whose last lead byte is lone (`hit` holds no trail byte).
    std::size_t run = hit;
    while (run > boundary && IsLeadByte(text[run - 1])) --run;
    if ((hit - run) % 2 == 0 || !IsTrailByte(text[hit])) return hit;
    boundary = hit + 1;  // `hit` is the trail byte of a character
    hit = Search(text, pattern, hit + 1);
  }
  return npos;
}

namespace {

bool EqualIgnoreCaseAt(std::string_view text, std::size_t at, std::string_view pattern) {
  return EqualsIgnoreAsciiCase(text.substr(at, pattern.size()), pattern);
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with) {
  std::size_t hit = FindChar(text, pattern);
  if (hit == npos) return std::string(text);
  std::size_t size = text.size();
  if (with.size() > pattern.size() && text.size() > kLongText) {
    // A long text that grows is counted first, so that its output is made once instead of
    // being copied again each time it outgrows its room.
    for (std::size_t h = hit; h != npos; h = FindChar(text, pattern, h + pattern.size())) {
      size += with.size() - pattern.size();
    }
  }
  std::string out;
  out.reserve(size);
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
    i += CharLength(text, i);
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

std::string RemoveAll(std::string_view text, std::string_view pattern) { return ReplaceAll(text, pattern, {}); }

// One replacement, handed its text a piece at a time: it passes on what is settled and keeps
// the rest. A match is found where FindChar over the whole text would find it, character
// boundaries counted from the last match; what is passed on ends before the first place where a
// match could still begin.
void ReplaceChain::Step::Feed(std::string_view piece, bool last, std::string& out) {
  const std::size_t m = r.from.size();
  if (m == 0) {  // finds nothing
    out.append(piece);
    return;
  }
  pending.append(piece);
  const std::string_view t = pending;
  std::size_t done = 0;  // a character boundary
  for (std::size_t hit = FindChar(t, r.from, done); hit != npos; hit = FindChar(t, r.from, done)) {
    out.append(t.substr(done, hit - done)).append(r.to);
    done = hit + m;
  }
  if (last) {
    out.append(t.substr(done));
    pending.clear();
    return;
  }
  // No match begins before `open`; a later piece may complete one there or after it.
  const std::size_t open = t.size() - std::min(t.size(), m - 1);
  if (open <= done) {
    pending.erase(0, done);
    return;
  }
  // Kept from a character boundary: `open` itself, or the lead byte before it.
  std::size_t run = open;
  while (run > done && IsLeadByte(t[run - 1])) --run;
  const std::size_t keep = (open - run) % 2 == 0 ? open : open - 1;
  out.append(t.substr(done, keep - done));
  pending.erase(0, keep);
}

ReplaceChain::ReplaceChain(std::span<const Replacement> replacements) {
  steps_.reserve(replacements.size());
  for (const Replacement& r : replacements) steps_.push_back(Step{r, {}});
}

void ReplaceChain::Run(std::string_view piece, bool last, std::string& out) {
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    std::string& into = k + 1 == steps_.size() ? out : buffers_[k % 2];
    if (&into != &out) into.clear();
    steps_[k].Feed(piece, last, into);
    piece = into;
  }
  if (steps_.empty()) out.append(piece);
}

void ReplaceChain::Feed(std::string_view piece, std::string& out) {
  while (piece.size() > kLongText) {  // a block at a time through every step
    Run(piece.substr(0, kLongText), false, out);
    piece.remove_prefix(kLongText);
  }
  Run(piece, false, out);
}

void ReplaceChain::Finish(std::string& out) { Run({}, true, out); }

namespace {

std::string ReplaceInBlocks(std::string_view text, std::span<const Replacement> replacements) {
  // Room for the most the replacements can make of the text, unless that is far more than the
  // text: room not written to costs no memory.
  std::size_t most = text.size();
  for (const Replacement& r : replacements) {
    if (r.to.size() > r.from.size() && !r.from.empty()) most += most / r.from.size() * (r.to.size() - r.from.size());
  }
  std::string result;
  result.reserve(most <= 2 * text.size() ? most : text.size());
  ReplaceChain chain(replacements);
  chain.Feed(text, result);
  chain.Finish(result);
  return result;
}

}  // namespace

bool HoldsAnyPattern(std::string_view text, std::span<const Replacement> replacements) {
  return std::any_of(replacements.begin(), replacements.end(),
                     [text](const Replacement& r) { return ContainsBytes(text, r.from); });
}

std::string ReplaceEach(std::string_view text, std::span<const Replacement> replacements) {
  if (text.size() > kLongText) {
    return HoldsAnyPattern(text, replacements) ? ReplaceInBlocks(text, replacements) : std::string(text);
  }
  std::string out;
  bool replaced = false;  // once true, the text is `out`
  for (const Replacement& r : replacements) {
    const std::string_view current = replaced ? std::string_view(out) : text;
    if (!ContainsBytes(current, r.from)) continue;
    out = ReplaceAll(current, r.from, r.to);
    replaced = true;
  }
  return replaced ? out : std::string(text);
}

std::string ReplaceEach(std::string&& text, std::span<const Replacement> replacements) {
  if (text.size() > kLongText) {
    return HoldsAnyPattern(text, replacements) ? ReplaceInBlocks(text, replacements) : std::move(text);
  }
  for (const Replacement& r : replacements) {
    if (ContainsBytes(text, r.from)) text = ReplaceAll(text, r.from, r.to);
  }
  return std::move(text);
}

std::string RemoveEach(std::string_view text, std::initializer_list<std::string_view> patterns) {
  std::vector<Replacement> removals;
  removals.reserve(patterns.size());
  for (std::string_view p : patterns) removals.push_back({p, {}});
  return ReplaceEach(text, removals);
}

namespace {
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }
}  // namespace

std::string Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsTrimmed(text[b])) ++b;
  while (e > b && IsTrimmed(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string Trim(std::string&& text) {
  std::size_t e = text.size();
  while (e > 0 && IsTrimmed(text[e - 1])) --e;
  text.resize(e);
  std::size_t b = 0;
  while (b < e && IsTrimmed(text[b])) ++b;
  text.erase(0, b);
  return std::move(text);
}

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
  if (from >= text.size()) return {};
  return std::string(text.substr(from, count));
}

namespace {
// The end of the last whole character within the first `maxBytes` bytes.
std::size_t WholeCharactersEnd(std::string_view text, std::size_t maxBytes) {
  const std::size_t limit = std::min(maxBytes, text.size());
  std::size_t i = 0;
  while (i < limit) {
    const std::size_t next = i + CharLength(text, i);
    if (next > limit) break;
    i = next;
  }
  return i;
}
}  // namespace

std::string CutToCharacters(std::string_view text, std::size_t maxBytes) {
  return std::string(text.substr(0, WholeCharactersEnd(text, maxBytes)));
}

std::string WholeCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = CharLength(text, i);
    if (!IsLoneLeadByte(text, i) && text[i] != '\0') out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string BeforeFirst(std::string_view text, std::string_view sep) {
  const std::size_t p = FindBytes(text, sep);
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
