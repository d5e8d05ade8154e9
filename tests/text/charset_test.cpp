#include "text/charset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "sjis/literal.h"
#include "platform/platform.h"

#include "support/text_helpers.h"

namespace tarvo {
namespace {

using test_support::Str;
using test_support::Hex;

struct Conversion {
  const char* what;
  std::string_view in;
  std::string_view want;
};

TEST(Utf8ToSjis, DecodesSequencesAsTheyCome) {
  using namespace std::string_view_literals;
  const Conversion cases[] = {
      {"empty", "", ""},
      {"NUL first", "\0abc"sv, ""},
      {"NUL where a sequence begins ends the text", "a\0b"sv, "a"},
      {"ASCII with CR LF unchanged", "<p>ISBN 978-4-00</p>\r\n\r\nend\r\n", "<p>ISBN 978-4-00</p>\r\n\r\nend\r\n"},
      {"three bytes", "\xE3\x81\x82", "あ"_sj},
      {"continuation bytes taken as they come", "\xE3\x41\x42\x43", "あC"_sj},
      {"two-byte lead swallows ASCII", "\xC3\x41\x42", "?B"},
      {"overlong slash", "\xC0\xAF", "/"},
      {"overlong NUL ends the text", "A\xC0\x80" "B", "A"},
      {"byte-order mark has no form", "\xEF\xBB\xBF" "A", "?A"},
      {"cut short: missing bytes are zero bits", "A\xE3", "A　"_sj},
      {"cut short two-byte lead", "A\xC3", "A?"},
      {"four bytes are one character", "\xF0\x9F\x98\x80" "A", "?A"},
      {"four-byte lead at the end", "A\xF0", "A?"},
      {"lone surrogate from three bytes", "a\xED\xA0\x80" "b", "a?b"},
      {"no code page 932 form", "caf\xC3\xA9", "caf?"},
      {"half-width katakana", "\xEF\xBD\xB1\xEF\xBE\x9E", "ｱﾞ"_sj},
      {"full-width tilde", "\xEF\xBD\x9E", "～"_sj},
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(Hex(Utf8ToSjis(c.in)), Hex(c.want)) << c.what;
  }
}

TEST(Utf8ToSjis, FailsOnAByteThatCannotBeginASequence) {
  using namespace std::string_view_literals;
  const std::string_view cases[] = {
      "A\x80" "B",
      "\xBF",
      "\xF8\x80\x80\x80\x80",
      "abc\xFF",
      "\xE3\x81\x82\x80",     // a stray continuation byte after a whole character
      "\xC0\x80\x80"sv,       // still decoded after the zero unit that ends the text
      "日本の本"_sj,            // Shift-JIS: lead bytes 0x81-0x9F
  };
  for (std::string_view in : cases) {
    try {
      const std::string out = Utf8ToSjis(in);
      ADD_FAILURE() << "no error for " << Hex(in) << "-> " << Hex(out);
    } catch (const Utf8Error& e) {
      EXPECT_STREQ(e.what(), "UTF-8 Unknown code.");
    }
  }
}

// Text as a store's pages hold it. Each paragraph is written once in UTF-8 and once as its
// Shift-JIS literal.
#define PARAGRAPH_1 \
  "【新装版】雪の降る町で　第３巻（文庫）／著者：山田 花子、イラスト：ｶﾜｲ ﾄﾓｺ\r\n"
#define PARAGRAPH_2                                                                         \
  "<div class=\"description\">北国の小さな町に暮らす少女・ミナは、ある冬の朝、"          \
  "駅のホームで不思議な手紙を拾う。「この手紙を読んだ人へ――」で始まるその文面は、"  \
  "五十年前に書かれたものだった。</div>\r\n"
#define PARAGRAPH_3                                                                       \
  "発売日：2024年03月15日　定価：７９２円（本体７２０円＋税）　ページ数：２５６ページ\r\n" \
  "<td>ISBN-13</td><td>9784000000000</td>\r\n"                                            \
  "サイズ：Ａ６判 ～ 文庫判、ヴァイオリン・パーティー・ガイドブック付き。\r\n"

TEST(Utf8ToSjis, ConvertsJapaneseParagraphs) {
  const std::string utf8 = PARAGRAPH_1 PARAGRAPH_2 PARAGRAPH_3;
  const std::string want =
      Str(PARAGRAPH_1 ""_sj) + Str(PARAGRAPH_2 ""_sj) + Str(PARAGRAPH_3 ""_sj);
  EXPECT_EQ(Utf8ToSjis(utf8), want);
}

TEST(Utf8ToSjis, WholePageAtEveryAlignment) {
  // ASCII runs are taken in blocks; every offset of the text against the blocks must give the
  // same result.
  std::string utf8;
  std::string want;
  for (int k = 0; k < 400; ++k) {
    utf8 += PARAGRAPH_2 PARAGRAPH_3 PARAGRAPH_1;
    want += Str(PARAGRAPH_2 ""_sj) + Str(PARAGRAPH_3 ""_sj) + Str(PARAGRAPH_1 ""_sj);
  }
  for (std::size_t shift = 0; shift < 16; ++shift) {
    const std::string pad(shift, 'x');
    EXPECT_EQ(Utf8ToSjis(pad + utf8), pad + want) << "shift " << shift;
  }
}

TEST(Utf8ToSjis, NulInsideABlockOfAscii) {
  using namespace std::string_view_literals;
  for (std::size_t at = 0; at < 20; ++at) {
    std::string in(24, 'a');
    in[at] = '\0';
    EXPECT_EQ(Utf8ToSjis(in), std::string(at, 'a')) << "NUL at " << at;
  }
}

// The page decoded into one UTF-16 text and converted at once, as Utf8ToSjis did before it went
// by blocks: what its blocks and the runs of ASCII it copies across must add up to. Empty when
// the page fails.
std::optional<std::string> WholeTextUtf8ToSjis(std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  auto at = [&](std::size_t k) -> unsigned { return k < n ? s[k] : 0u; };
  std::u16string units;
  std::size_t end = std::u16string::npos;
  for (std::size_t i = 0; i < n;) {
    const unsigned b = s[i];
    unsigned unit;
    if (b < 0x80) {
      if (b == 0) break;
      unit = b;
      i += 1;
    } else if (b < 0xC0) {
      return std::nullopt;
    } else if (b < 0xE0) {
      unit = (b & 0x1F) << 6 | (at(i + 1) & 0x3F);
      i += 2;
    } else if (b < 0xF0) {
      unit = (b & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F);
      i += 3;
    } else if (b < 0xF8) {
      unit = '?';
      i += 4;
    } else {
      return std::nullopt;
    }
    if (unit == 0 && end == std::u16string::npos) end = units.size();
    units.push_back(static_cast<char16_t>(unit));
  }
  return platform::Utf16ToCp932(std::u16string_view(units).substr(0, end));
}

std::optional<std::string> ByBlocks(std::string_view utf8) {
  try {
    return Utf8ToSjis(utf8);
  } catch (const Utf8Error&) {
    return std::nullopt;
  }
}

// "" when both give the same, else where they part.
std::string Difference(const std::optional<std::string>& got, const std::optional<std::string>& want) {
  if (!got || !want) return got.has_value() == want.has_value() ? "" : got ? "no error" : "an error";
  if (*got == *want) return "";
  std::size_t k = 0;
  while (k < got->size() && k < want->size() && (*got)[k] == (*want)[k]) ++k;
  return std::to_string(got->size()) + " bytes, not " + std::to_string(want->size()) + "; from byte " +
         std::to_string(k) + ": " + Hex(got->substr(k, 8)) + "instead of " + Hex(want->substr(k, 8));
}

// Each piece begins a few units before the end of the first block and runs across it, after
// units of Japanese text alone or with short runs of ASCII among them, and before the end of the
// page or text that converts each way: Japanese, a short run of ASCII that goes into the block,
// a long one copied across.
TEST(Utf8ToSjis, ByBlocksAsTheWholeTextAcrossTheEndOfABlock) {
  using namespace std::string_view_literals;
  const struct {
    const char* what;
    std::string_view utf8;
  } pieces[] = {
      {"two bytes without a form", "\xC3\xA9"},
      {"two bytes with a form", "\xC2\xA7"},
      {"three bytes", "\xE3\x81\x82"},
      {"half-width katakana", "\xEF\xBD\xB1"},
      {"wave dash", "\xE3\x80\x9C"},
      {"surrogate pair from two three-byte sequences", "\xED\xA0\x80\xED\xB0\x80"},
      {"first half of a pair alone", "\xED\xA0\x80"},
      {"second half of a pair alone", "\xED\xB0\x80"},
      {"two first halves and a second", "\xED\xA0\x80\xED\xA0\x80\xED\xB0\x80"},
      {"four bytes", "\xF0\x9F\x98\x80"},
      {"continuation bytes taken as they come", "\xE3\x41\x42"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong NUL ends the text", "\xC0\x80"},
      {"NUL ends the text", "\0"sv},
      {"three-byte lead cut short", "\xE3\x81"},  // by the page end, or taking what follows
      {"two-byte lead cut short", "\xD1"},        // at the page end: two bytes for one
      {"stray continuation byte", "\x80"},
      {"byte that begins nothing", "\xF8"},
      {"stray byte after the overlong NUL that ended the text", "\xC0\x80\x80"},
  };
  // Characters of one unit each, so that `count` of them are `count` units.
  const std::string_view japanese[] = {"\xE3\x81\x82"};
  const std::string_view mixed[] = {
      "<", "p", ">", "\xE6\x97\xA5", "\xC3\xA9", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
      "n", "o", "p", "\xEF\xBD\xB1"};
  const struct {
    const char* what;
    std::span<const std::string_view> characters;
  } fillers[] = {{"Japanese", japanese}, {"Japanese with ASCII", mixed}};
  const std::string tails[] = {"", "\xE3\x81\x84\xE3\x81\x86", "<p>\xE3\x81\x84", "0123456789abcdef\xE3\x81\x84",
                               std::string(200, 'x') + "\xE3\x81\x84"};
  for (const auto& filler : fillers) {
    for (std::size_t count = kUtf8ToSjisBlock - 3; count <= kUtf8ToSjisBlock; ++count) {
      std::string before;
      for (std::size_t k = 0; k < count; ++k) before += filler.characters[k % filler.characters.size()];
      for (const auto& piece : pieces) {
        for (const std::string& tail : tails) {
          const std::string utf8 = before + std::string(piece.utf8) + tail;
          ASSERT_EQ(Difference(ByBlocks(utf8), WholeTextUtf8ToSjis(utf8)), "")
              << piece.what << " after " << count << " units of " << filler.what << ", before " << tail.size()
              << " bytes";
        }
      }
    }
  }
}

// Pages of several blocks, of pieces in random order: characters of every length, pairs and
// their halves, ASCII runs short and long, sequences cut short by the next piece; some pages
// with a zero unit, a cut-short end or a byte that begins nothing placed anywhere, even inside
// a character.
TEST(Utf8ToSjis, ByBlocksAsTheWholeTextOnRandomPages) {
  const std::string_view longAscii =
      "\t\t\t\t<a href=\"https://img.tarvo.example/cover/s/26000000.jpg\" class=\"stItemImage\">\r\n";
  const std::string_view pieces[] = {"a",
                                     "<p>",
                                     "\r\n",
                                     "\xE3\x81\x82",
                                     "\xE6\x97\xA5",
                                     "\xEF\xBD\xB1",
                                     "\xC3\xA9",
                                     "\xC2\xA7",
                                     "\xED\xA0\x80",
                                     "\xED\xB0\x80",
                                     "\xF0\x9F\x98\x80",
                                     "\xC0\xAF",
                                     "\xE3\x41\x42",
                                     "\xE3\x80\x9C",
                                     "0123456789abcdef",
                                     longAscii};
  std::mt19937 random(5);
  int compared = 0;
  for (int n = 0; n < 40; ++n) {
    std::string utf8;
    for (std::size_t k = 2 * kUtf8ToSjisBlock + random() % kUtf8ToSjisBlock; k > 0; --k) {
      utf8 += pieces[random() % std::size(pieces)];
    }
    if (n % 5 == 1) utf8 += "\xE3";                                   // cut short at the end
    if (n % 7 == 2) utf8.insert(random() % utf8.size(), "\xC0\x80");  // a zero unit
    if (n % 11 == 3) utf8.insert(random() % utf8.size(), "\x80");     // begins nothing, or continues
    const std::optional<std::string> want = WholeTextUtf8ToSjis(utf8);
    ASSERT_EQ(Difference(ByBlocks(utf8), want), "") << "page " << n;
    if (want) ++compared;
  }
  EXPECT_GT(compared, 30);  // most pages are valid
}

TEST(CodePage, InvalidShiftJisReadsAsMiddleDot) {
  struct Case {
    std::string_view sjis;
    std::u16string_view want;
  } cases[] = {
      {"", u""},
      {"あA"_sj, u"あA"},
      {"\x85\x40", u"・"},      // an unassigned two-byte code is one character
      {"A\x81 B", u"A・ B"},    // a lead byte without a trail byte stands alone
      {"AB\x81", u"AB・"},      // so does one at the very end
      {"ｶﾞ"_sj, u"ｶﾞ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Cp932ToUtf16(c.sjis), c.want) << Hex(c.sjis);
  }
  // For the terminal the same bytes become "?".
  EXPECT_EQ(platform::Cp932ToUtf8("\x85\x40" "A\x81 B\x81"), "?A? B?");
}

TEST(CodePage, UnitsWithoutAFormBecomeQuestionMarks) {
  using namespace std::string_view_literals;
  struct Case {
    std::u16string_view wide;
    std::string_view want;
  } cases[] = {
      {u"", ""},
      {u"漢字とカナ、ＡＢＣ", "漢字とカナ、ＡＢＣ"_sj},
      {u"a\0b"sv, "a\0b"sv},
      {u"caf\u00E9", "caf?"},
      {u"\uFEFFA", "?A"},
      {u"a\xD800", "a?"},        // unpaired high surrogate at the end
      {u"a\xD800" u"b", "a?b"},  // and in the middle
      {u"a\xDC00" u"b", "a?b"},  // unpaired low surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(platform::Utf16ToCp932(c.wide)), Hex(c.want));
}

TEST(CodePage, TerminalConversions) {
  EXPECT_EQ(platform::Utf8ToCp932("書名：ｱｲｳ"), "書名：ｱｲｳ"_sj);
  EXPECT_EQ(platform::Cp932ToUtf8("書名：ｱｲｳ"_sj), "書名：ｱｲｳ");
  EXPECT_EQ(platform::Utf8ToCp932("a\xFF" "b"), "a?b");
  EXPECT_EQ(platform::Utf8ToCp932("caf\xC3\xA9!"), "caf?!");     // one "?" per character
  EXPECT_EQ(platform::Utf8ToCp932("\xF0\x9F\x98\x80!"), "?!");
  EXPECT_EQ(platform::Utf8ToCp932("a\xE3\x81"), "a?");            // cut short
}

}  // namespace
}  // namespace tarvo
