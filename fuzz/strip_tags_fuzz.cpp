// The markup routines on any text: results never longer than they can be. A long text made of
// the input goes through tag removal and chains of replacements a block at a time: that must
// give what the plain reading of the whole text gives, whatever the pieces a chain is handed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "tests/support/plain_text_rules.h"
#include "text/markup.h"

namespace {

using tarvo::operator""_sj;

// The input again and again, past the length from which texts are taken a block at a time.
std::string LongText(std::string_view in) {
  std::string text;
  if (in.empty()) return text;
  while (text.size() <= (64u << 10)) text.append(in);
  return text;
}

void CheckLongText(std::string_view in) {
  const std::string text = LongText(in);
  if (tarvo::StripTags(text) != tarvo::test_support::PlainStripTags(text)) __builtin_trap();
  static constexpr tarvo::Replacement chain[] = {
      {"\t", ""}, {"<br>", " "}, {"（"_sj, "("}, {"<!--", "＜!--"_sj}, {"\x81<", "<"}, {"--", "-\x81"}};
  const std::string want = tarvo::test_support::WholeTextChain(text, chain);
  if (tarvo::ReplaceEach(text, chain) != want) __builtin_trap();
  // Pieces as long as the input's bytes say, one after the other.
  tarvo::ReplaceChain pieces(chain);
  std::string fed;
  std::size_t at = 0;
  for (std::size_t k = 0; at < text.size(); ++k) {
    const std::size_t piece = 1 + static_cast<unsigned char>(in[k % in.size()]) * 97 % 5000;
    pieces.Feed(std::string_view(text).substr(at, piece), fed);
    at += piece;
  }
  pieces.Finish(fed);
  if (fed != want) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = tarvo::fuzz::AsText(data, size);
  // Removing tags and decoding entities only ever shortens a text.
  if (tarvo::StripTags(in).size() > in.size()) __builtin_trap();
  // Markers from the front of the input, searched in the rest.
  const std::string_view head = in.substr(0, in.size() / 4);
  const std::string_view rest = in.substr(head.size());
  const std::string_view start = head.substr(0, head.size() / 2);
  const std::string_view end = head.substr(start.size());
  if (tarvo::GetBetween(rest, start, end).size() > rest.size()) __builtin_trap();
  const int index = static_cast<int>(size % 9) - 1;
  if (tarvo::GetField(rest, start.substr(0, 1), index).size() > rest.size()) __builtin_trap();
  if (tarvo::ToHalfAlnum(in).size() > in.size()) __builtin_trap();
  if (tarvo::DigitsOf(in).size() > in.size()) __builtin_trap();
  CheckLongText(in);
  return 0;
}
