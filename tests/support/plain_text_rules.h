// Chains of replacements and tag removal read the plain way, for tests and fuzz targets to hold
// the library against: the library takes a long text a block at a time, these take it whole.
#pragma once

#include <string>
#include <string_view>
#include <span>

#include "sjis/literal.h"
#include "sjis/text.h"

namespace tarvo::test_support {

// Each replacement over the whole text in turn: what a chain must give.
inline std::string WholeTextChain(std::string_view text, std::span<const Replacement> chain) {
  std::string out(text);
  for (const Replacement& r : chain) out = ReplaceAll(out, r.from, r.to);
  return out;
}

// StripTags: a walk byte by byte where a "<" opens a tag up to the next ">" and a ">" that no
// "<" opened drops the text before it; the "<" of "<!--" and the ">" of "-->" are plain text.
// Then full-width comment brackets and the entities.
inline std::string PlainStripTags(std::string_view text) {
  static constexpr Replacement kAfter[] = {
      {"＜!--"_sj, "<!--"}, {"--＞"_sj, "-->"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}};
  std::string out, open;
  bool inTag = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool commentOpen = c == '<' && text.substr(i, 4) == "<!--";
    const bool commentClose = c == '>' && i >= 2 && text.substr(i - 2, 3) == "-->";
    if (inTag) {
      inTag = c != '>' || commentClose;
    } else if (c == '<' && !commentOpen) {
      out += open;
      open.clear();
      inTag = true;
    } else if (c == '>' && !commentClose) {
      open.clear();
    } else {
      open += c;
    }
  }
  if (!inTag) out += open;
  return WholeTextChain(out, kAfter);
}

}  // namespace tarvo::test_support
