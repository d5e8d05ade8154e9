#include "store/title_line.h"

#include <algorithm>
#include <string>

#include "normalise/title.h"
#include "text/charset.h"
#include "text/markup.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "record/book_record.h"

namespace tarvo {

// The record's fields.
using columns::kTitle, columns::kSubtitle, columns::kVolume, columns::kLabel;
namespace {

// Applied to the raw heading line in this order, before the remaining tags are stripped. The
// pre-order mark is removed only together with the half-width space that follows it.
constexpr Replacement kLineCleaning[] = {
    {"\t", ""},
    {"\r\n", ""},
    {"<b>", ""},
    {"</b>", ""},
    {"<br>", " "},
    {"【入荷予約】 "_sj, ""},
    {"（"_sj, "("},
    {"）"_sj, ")"},
};

std::string CleanLine(std::string_view line) {
  if (!HoldsAnyPattern(line, kLineCleaning)) return StripTags(line);  // nothing to replace: no copy
  return StripTags(ReplaceEach(line, kLineCleaning));
}

// The first group in brackets of `s` once every "(" + `group` + ")" is removed, as a
// left-to-right replace-all by character search would remove it: GetBetween(that, "(", ")").
// `group` holds no ")" (it was cut at the first one), so occurrences never overlap and each ends
// at a ")" of `s`; comparing backwards from each ")" stops at the ")" before it, which keeps the
// work linear however long the group is. The text is built only as far as the answer needs.
std::string FirstGroupWithout(std::string_view s, std::string_view group) {
  const std::size_t length = group.size() + 2;
  std::string out;  // the text from its first "(" on: what comes before it is not needed
  // Appends a piece of the text; true once `out` holds a "(" and a ")" after it.
  const auto append = [&](std::string_view piece) {
    if (out.empty()) {
      const std::size_t open = piece.find('(');
      if (open == npos) return false;
      piece.remove_prefix(open);
    }
    const std::size_t from = std::max<std::size_t>(out.size(), 1);
    out.append(piece);
    return out.find(')', from) != npos;
  };
  std::size_t done = 0;  // bytes of `s` before this are copied or removed
  std::size_t walk = 0;  // character boundary reached so far, counting from `done`
  for (std::size_t close = s.find(')'); close != npos; close = s.find(')', close + 1)) {
    if (close + 1 < done + length) continue;
    const std::size_t start = close + 1 - length;
    std::size_t k = group.size();
    while (k > 0 && s[start + k] == group[k - 1]) --k;
    if (k > 0 || s[start] != '(') continue;
    walk = std::max(walk, done);
    while (walk < start) walk += CharLength(s, walk);
    if (walk != start) continue;  // begins on the second byte of a character
    if (append(s.substr(done, start - done))) return GetBetween(out, "(", ")");
    done = close + 1;
  }
  append(s.substr(done));
  return GetBetween(out, "(", ")");
}

}  // namespace

void ParseTitleLine(std::string_view line, bool allowFallback, BookRecord& book) {
  const std::string s = CleanLine(line);

  // The first group: "(label title)" names the imprint and the title, a group of digits is the
  // volume. Digits are tested in their half-width form: pages write volumes as "（１２）" too.
  const std::string g1 = GetBetween(s, "(", ")");
  if (g1.find(' ') != npos && book[kLabel].empty()) {
    book[kTitle] = GetBetween(g1, " ", ")");
    book[kLabel] = GetBetween(s, "(", " ");
  }
  if (IsAllDigits(ToHalfAlnum(g1))) book[kVolume] = ToHalfWidth(g1);  // no group at all empties the volume

  // The group that comes first once the first one is taken out: a volume or the imprint. A
  // volume in full-width digits is still a volume, never the imprint.
  if (!GetField(s, "(", 2).empty()) {
    const std::string g2 = FirstGroupWithout(s, g1);
    if (!g2.empty() && IsAllDigits(ToHalfAlnum(g2))) {
      book[kVolume] = ToHalfWidth(g2);
    } else if (!g2.empty() && book[kLabel].empty()) {
      book[kLabel] = g2;
    }
  }

  const std::string beforeGroup = BeforeFirst(s, "(");
  if (!book[kTitle].empty()) {
    book[kSubtitle] = beforeGroup;
  } else {
    book[kTitle] = beforeGroup;
  }
  if (book[kTitle].find(' ') != npos) book[kTitle] = BeforeFirst(book[kTitle], " ");

  // Words 2 to 4 before the first group: a word with a digit is the volume, the others go in
  // front of the subtitle in page order. Words 2 and 3 are taken again from the whole line for
  // the subtitle, so the last word before the group keeps whatever joins it up to the next space.
  const std::string& t = beforeGroup;
  for (int k = 4; k >= 2; --k) {
    const std::string word = GetField(t, " ", k);
    if (word.empty()) continue;
    if (HasDigit(ToHalfAlnum(word))) {
      book[kVolume] = ToHalfWidth(DigitsOf(word));
    } else {
      const std::string v = GetField(k == 4 ? std::string_view(t) : std::string_view(s), " ", k);
      book[kSubtitle] = ToHalfAlnum(v) + " " + book[kSubtitle];
    }
  }

  if (allowFallback && book[kTitle].empty()) NormaliseTitle(s, book);
}

}  // namespace tarvo
