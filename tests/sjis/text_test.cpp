#include "sjis/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sjis/literal.h"

#include "support/plain_text_rules.h"
#include "support/text_helpers.h"

namespace tarvo {
namespace {

using test_support::PlainCharLength;
using test_support::Str;
using test_support::WholeTextChain;

// A lead byte begins a character only with a trail byte after it; a lone one is a byte of its
// own, and the byte after it begins the next character. The searches, the character length and
// the whole-characters form agree on that, for runs of lead bytes too.
TEST(CharacterSearch, LoneLeadBytesLeaveTheNextByteOnItsOwn) {
  struct Case {
    std::string_view text, pattern;
    std::size_t found;       // FindChar(text, pattern)
    std::string_view whole;  // WholeCharacters(text)
  } cases[] = {
      {"\x9F\r\n", "\r\n", 1, "\r\n"},          // a UTF-8 byte before a line end
      {"\x81,x", ",", 1, ",x"},                 // before a comma
      {"\x81\"", "\"", 1, "\""},                // before a quote
      {"\x81\x81,", ",", 2, "\x81\x81,"},       // two lead bytes make a character
      {"\x81\x81\x81,", ",", 3, "\x81\x81,"},   // the third is lone
      {"\x81\x7F|", "|", 2, "\x7F|"},           // 0x7F is no trail byte
      {"\x81\xFD|", "|", 2, "\xFD|"},           // nor is 0xFD
      {"\x83\x7C|", "|", 2, "\x83\x7C|"},       // 0x7C is one: the katakana po
      {"\xFC\xFC|", "|", 2, "\xFC\xFC|"},
      {"a\x82", "\x82", 1, "a"},                // a lead byte at the end is lone
      {std::string_view("a\0b", 3), "b", 2, "ab"},  // a NUL is no character of a line
      {"", ",", npos, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test_support::Hex(c.text));
    EXPECT_EQ(FindChar(c.text, c.pattern), c.found);
    EXPECT_EQ(test_support::Hex(WholeCharacters(c.text)), test_support::Hex(c.whole));
    for (std::size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(CharLength(c.text, i), PlainCharLength(c.text, i)) << i;
  }
}

TEST(ReplaceAll, LeftToRightWithoutOverlapOrRescan) {
  struct Case {
    std::string_view text, pattern, with, want;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"abab", "ab", "abab", "abababab"},
      {"", "a", "b", ""},
      {"abc", "", "x", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.with), c.want) << c.text;
}

// The case-blind replacement walks the text character by character; it may skip ahead to the
// characters that can begin a match, but must land where the walk lands.
std::string WalkReplaceIgnoreCase(std::string_view text, std::string_view pattern, std::string_view with) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool match = i + pattern.size() <= text.size();
    for (std::size_t k = 0; match && k < pattern.size(); ++k) match = lower(text[i + k]) == lower(pattern[k]);
    if (match) {
      out.append(with);
      i += pattern.size();
      continue;
    }
    const std::size_t step = PlainCharLength(text, i);
    out.append(text.substr(i, step));
    i += step;
  }
  return out;
}

TEST(ReplaceAllIgnoreCase, LandsWhereTheCharacterWalkLands) {
  struct Case {
    std::string_view text, pattern, with, want;
  } cases[] = {
      {"a<BR>b<br>c<Br>", "<br>", "|", "a|b|c|"},
      {"<td></TD></td>", "</td>", "-", "<td>--"},
      {"\x81<br>", "<br>", "|", "\x81|"},  // "<" is no trail byte: the lead byte is lone
      {"\x81\x40" "br>", "@br>", "|", "\x81\x40" "br>"},  // "@" is the second byte of a character
      {"\x81\x81<br>", "<br>", "|", "\x81\x81|"},
      {"xBRbr", "br", "", "x"},
      {"abc", "", "x", "abc"},
      {"\x81", "<", "x", "\x81"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAllIgnoreCase(c.text, c.pattern, c.with), c.want) << c.text;

  // Texts of the bytes that matter: letters of either case, tag bytes, lead bytes, trail bytes.
  constexpr std::string_view kBytes = "<>/bBrRtTdD x\x81\x83\xE0\x9F\x40";
  std::mt19937 random(7);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (std::size_t k = random() % 24; k > 0; --k) text.push_back(kBytes[random() % kBytes.size()]);
    for (std::string_view pattern : {"<br>", "</td>", "\x81<", "b"}) {
      ASSERT_EQ(ReplaceAllIgnoreCase(text, pattern, "\r\n"), WalkReplaceIgnoreCase(text, pattern, "\r\n"))
          << ::testing::PrintToString(text) << " " << pattern;
    }
  }
}

// Texts made of a pattern's own bytes make a search stop at every byte; the search then moves
// on by the pattern's last byte, then by skips. Wherever it goes it must find what the library
// finds.
TEST(ByteSearch, FindsTheFirstOccurrenceInTextsOfThePatternsOwnBytes) {
  std::mt19937 random(11);
  const std::string_view patterns[] = {"<br>", "<!--", "-->", "aab", "baa", "\x81\x40", "stPrice02", "\r\n\r\n", "ab"};
  for (int n = 0; n < 3000; ++n) {
    const std::string_view pattern = patterns[random() % std::size(patterns)];
    // Mostly one or two of the pattern's bytes, now and then another byte or the pattern itself.
    std::string text;
    const char a = pattern[random() % pattern.size()], b = pattern[random() % pattern.size()];
    for (std::size_t k = random() % 2000; k > 0; --k) {
      const auto r = random() % 1000;
      if (r < 2) {
        text.append(pattern);
      } else if (r < 10) {
        text.push_back('x');
      } else {
        text.push_back(r % 3 == 0 ? b : a);
      }
    }
    const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
    ASSERT_EQ(FindBytes(text, pattern, from), std::string_view(text).find(pattern, from)) << n;
    ASSERT_EQ(ContainsBytes(text, pattern), std::string_view(text).find(pattern) != npos) << n;
  }
}

// ---- Chains of replacements over long texts ----

// A long text goes through a chain a block at a time, and a ReplaceChain is handed pieces of
// any size; matches meet the ends of blocks and pieces, straddle them, begin on second bytes
// there, and one replacement makes or breaks the matches of the next. Texts of the patterns'
// bytes, lead bytes and the bytes that follow them.
TEST(ReplaceEach, LongTextsGiveTheWholeTextChainWhateverThePieces) {
  const std::vector<std::vector<Replacement>> chains = {
      {{"\t", ""}, {"<br>", " "}, {"（"_sj, "("}, {"）"_sj, ")"}},  // the title line's kind
      {{"<!--", "＜!--"_sj}, {"-->", "--＞"_sj}},                  // growing
      {{"b", "bb"}, {"bb", "b"}, {"<>", "\x81"}, {"\x81<", "<"}},    // each feeding the next
      {{"r\x81", "-"}, {"\x81\x81", ""}, {"", "x"}, {"--", "<br>"}},  // ends on a lead byte, empty
  };
  constexpr std::string_view kBytes = "<>br\t-!\x81\x81\x82\x40\x69\x6A x";
  constexpr std::string_view kTokens[] = {"<br>", "（"_sj, "）"_sj, "<!--", "-->", "\x81<"};
  std::mt19937 random(23);
  for (int n = 0; n < 24; ++n) {
    std::string text;
    const std::size_t size = (64u << 10) + random() % (200u << 10);
    while (text.size() < size) {
      if (random() % 8 == 0) {
        text.append(kTokens[random() % std::size(kTokens)]);
      } else {
        text.push_back(kBytes[random() % kBytes.size()]);
      }
    }
    for (const std::vector<Replacement>& chain : chains) {
      const std::string want = WholeTextChain(text, chain);
      ASSERT_EQ(ReplaceEach(text, chain), want) << n;
      ASSERT_EQ(ReplaceEach(std::string(text), chain), want) << n;
      std::string fed;
      ReplaceChain pieces(chain);
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t piece = random() % 4 == 0 ? random() % 8 : random() % 150000;
        pieces.Feed(std::string_view(text).substr(at, piece), fed);
        at += piece;
      }
      pieces.Finish(fed);
      ASSERT_EQ(fed, want) << n;
    }
    const std::vector<Replacement> removals = {{"\t", ""}, {"\r\n", ""}, {"<br>", ""}, {"\x81<", ""}};
    ASSERT_EQ(RemoveEach(text, {"\t", "\r\n", "<br>", "\x81<"}), WholeTextChain(text, removals)) << n;
  }
}

TEST(SplitLines, AllTerminatorsAndNoTrailingEmptyLine) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (LineList{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (LineList{"a"}));
  EXPECT_EQ(SplitLines("\r\n"), (LineList{""}));
  EXPECT_EQ(SplitLines("a\n\nb"), (LineList{"a", "", "b"}));
  EXPECT_EQ(SplitLines(""), LineList{});
  EXPECT_EQ(JoinLines({"a", ""}), "a\r\n\r\n");
}

TEST(Trim, ControlBytesAndSpacesButNeverTheFullWidthSpace) {
  struct Case {
    std::string_view in, both, left, right;
  } cases[] = {
      {" \t\r\na b\x01 ", "a b", "a b\x01 ", " \t\r\na b"},
      {"　x　"_sj, "　x　"_sj, "　x　"_sj, "　x　"_sj},
      {"   ", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both) << c.in;
    EXPECT_EQ(TrimLeft(c.in), c.left) << c.in;
    EXPECT_EQ(TrimRight(c.in), c.right) << c.in;
  }
}

TEST(CopyRange, ClippedToTheText) {
  EXPECT_EQ(CopyRange("abcdef", 2, 3), "cde");
  EXPECT_EQ(CopyRange("abcdef", 4, 100), "ef");
  EXPECT_EQ(CopyRange("abcdef", 6, 1), "");
  EXPECT_EQ(CopyRange("abcdef", 100, 1), "");
  EXPECT_EQ(CopyRange("abcdef", 0), "abcdef");
}

TEST(CutToCharacters, NeverSplitsATwoByteCharacter) {
  const std::string a = Str("あい"_sj);  // 82 A0 82 A2
  struct Case {
    std::string text;
    std::size_t max;
    std::string cut;
  } cases[] = {
      {a, 4, a},
      {a, 3, Str("あ"_sj)},
      {a, 1, ""},
      {"x" + a, 2, "x"},
      {"x\x82", 5, "x\x82"},  // a lone lead byte is a byte of its own
      {"\x82", 1, "\x82"},
      {"", 0, ""},
      {"\xB1\xB2", 1, "\xB1"},  // half-width katakana are one byte each
  };
  for (const Case& c : cases) EXPECT_EQ(CutToCharacters(c.text, c.max), c.cut) << c.text << " " << c.max;
}

}  // namespace
}  // namespace tarvo
