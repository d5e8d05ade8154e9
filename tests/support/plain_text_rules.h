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

// StripTags: comment markers protected, then a walk byte by byte where a "<" opens a tag up to
// the next ">" and a ">" that no "<" opened drops the text before it, then the entities.
inline std::string PlainStripTags(std::string_view text) {
  static constexpr Replacement kProtect[] = {{"<!--", "＜!--"_sj}, {"-->", "--＞"_sj}};
  static constexpr Replacement kAfter[] = {
      {"＜!--"_sj, "<!--"}, {"--＞"_sj, "-->"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}};
  std::string all = WholeTextChain(text, kProtect);
  std::string out, open;
  bool inTag = false;
  for (char c : all) {
    if (inTag) {
      inTag = c != '>';
    } else if (c == '<') {
      out += open;
      open.clear();
      inTag = true;
    } else if (c == '>') {
      open.clear();
    } else {
      open += c;
    }
  }
  if (!inTag) out += open;
  return WholeTextChain(out, kAfter);
}

}  // namespace tarvo::test_support
