#include "text/markup.h"

#include <utility>

#include "sjis/literal.h"
#include "sjis/text.h"

namespace tarvo {

std::string GetBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
  const std::size_t s = FindBytes(text, startMarker);
  if (s == npos) return {};
  const std::string_view rest = text.substr(s + startMarker.size());
  const std::size_t e = FindBytes(rest, endMarker);
  return std::string(e == npos ? rest : rest.substr(0, e));
}

std::string GetField(std::string_view text, std::string_view delimiter, int index) {
  std::string_view remainder = text;
  std::string_view field;
  for (int counter = index; counter > 0;) {
    const std::size_t p = FindChar(remainder, delimiter);
    if (p == npos) {
      field = counter == 1 ? remainder : std::string_view();
      break;
    }
    field = remainder.substr(0, p);
    remainder = remainder.substr(p + 1);
    --counter;
  }
  return std::string(field);
}

std::string ToHalfAlnum(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) break;
    if (CharLength(text, i) == 1) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const auto t = static_cast<unsigned char>(text[i + 1]);
    if (b == 0x82 && t >= 0x4F && t <= 0x79) {
      out.push_back(static_cast<char>(t - 0x1F));
    } else if (b == 0x82 && t >= 0x81 && t <= 0x9A) {
      out.push_back(static_cast<char>(t - 0x20));
    } else {
      out.push_back(static_cast<char>(b));
      out.push_back(static_cast<char>(t));
    }
    i += 2;
  }
  return out;
}

namespace {
// A comment's markers are text, not tags: the "<" of "<!--" opens no tag and the ">" of "-->"
// closes none, so a comment keeps its markers. The walk decides that on the text itself, by
// position; marking them in the text first (as full-width brackets, put back afterwards) would
// let a lone lead byte before a marker take the mark's first byte as its second, and the mark
// would stay in the text.
bool OpensComment(std::string_view all, std::size_t at) { return all.substr(at, 4) == "<!--"; }
bool ClosesComment(std::string_view all, std::size_t at) { return at >= 2 && all.substr(at - 2, 3) == "-->"; }

// Full-width comment brackets the page itself holds are given their own brackets back, then the
// entities the tags left behind are decoded.
constexpr Replacement kAfterTags[] = {
    {"＜!--"_sj, "<!--"}, {"--＞"_sj, "-->"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "},
};
// Texts longer than this go through kAfterTags a block at a time (ReplaceChain).
constexpr std::size_t kStreamedText = 64 * 1024;

std::size_t NextTagOpen(std::string_view all, std::size_t from) {
  for (std::size_t a = all.find('<', from); a != npos; a = all.find('<', a + 1)) {
    if (!OpensComment(all, a)) return a;
  }
  return npos;
}

std::size_t NextTagClose(std::string_view all, std::size_t from) {
  for (std::size_t b = all.find('>', from); b != npos; b = all.find('>', b + 1)) {
    if (!ClosesComment(all, b)) return b;
  }
  return npos;
}

// The tag walk: hands `emit` the text between tags in order. Offsets into `all`; the next "<"
// is remembered until the text moves past it, so a line of many ">" is still one pass.
template <class Emit>
void ForEachTextBetweenTags(std::string_view all, Emit&& emit) {
  std::size_t rest = 0;
  std::size_t a = NextTagOpen(all, 0);
  while (true) {
    if (a != npos && a < rest) a = NextTagOpen(all, rest);
    const std::size_t b = NextTagClose(all, rest);
    if (a == npos && b == npos) break;
    if (a != npos && (b == npos || a < b)) emit(all.substr(rest, a - rest));
    rest = b != npos ? b + 1 : all.size();
  }
  emit(all.substr(rest));
}

}  // namespace

std::string StripTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (text.size() <= kStreamedText) {
    ForEachTextBetweenTags(text, [&out](std::string_view piece) { out.append(piece); });
    return ReplaceEach(std::move(out), kAfterTags);
  }
  // A long text goes through the replacements a block at a time as the walk leaves it: one copy
  // of the text, not one for each step.
  ReplaceChain after(kAfterTags);
  std::string block;
  ForEachTextBetweenTags(text, [&](std::string_view piece) {
    block.append(piece);
    if (block.size() < kStreamedText) return;
    after.Feed(block, out);
    block.clear();
  });
  after.Feed(block, out);
  after.Finish(out);
  return out;
}

bool IsAllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool HasDigit(std::string_view text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

std::string DigitsOf(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits.empty() ? std::string(text) : digits;
}

}  // namespace tarvo
