#include "normalise/title.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "sjis/literal.h"
#include "record/book_record.h"

#include "support/text_helpers.h"

namespace tarvo {

// The record's fields.
using columns::kTitle, columns::kSubtitle, columns::kVolume, columns::kLabel;
namespace {

using test_support::Cat;

struct TitleCase {
  std::string_view text;
  std::string_view volumeBefore;
  std::string_view title;
  std::string_view volume;
};

class NormaliseTitleTest : public ::testing::Test {
 protected:
  void Check(const TitleCase* begin, const TitleCase* end) {
    for (const TitleCase* c = begin; c != end; ++c) {
      BookRecord book;
      book[kVolume] = c->volumeBefore;
      book[kSubtitle] = "sub";
      book[kLabel] = "label";
      NormaliseTitle(c->text, book);
      EXPECT_EQ(book[kTitle], c->title) << c->text;
      EXPECT_EQ(book[kVolume], c->volume) << c->text;
      EXPECT_EQ(book[kSubtitle], "sub") << c->text;
      EXPECT_EQ(book[kLabel], "label") << c->text;
    }
  }
};

TEST_F(NormaliseTitleTest, VolumeDesignations) {
  const TitleCase cases[] = {
      // the last word
      {"物語 3"_sj, "", "物語"_sj, "3"},
      {"物語 10"_sj, "", "物語"_sj, "10"},
      {"物語 上"_sj, "", "物語"_sj, "上"_sj},
      {"物語 IV"_sj, "", "物語"_sj, "IV"},
      {"物語 x"_sj, "", "物語"_sj, "x"},
      {"物語 上巻"_sj, "", "物語"_sj, "上"_sj},
      {"物語 巻"_sj, "", "物語"_sj, ""},  // the empty last word is a volume number
      {"Plan B", "", "Plan B", ""},
      {"物語上"_sj, "", "物語上"_sj, ""},
      // a volume word after the number
      {"物語 3巻"_sj, "", "物語"_sj, "3"},
      {"物語3巻"_sj, "", "物語"_sj, "3"},
      {"物語12集"_sj, "", "物語"_sj, "12"},
      // a number and its volume word alone are the title (a volume rule never leaves the
      // title empty; these gave an empty title and the number as the volume before)
      {"3巻"_sj, "", "3巻"_sj, ""},
      {"12集"_sj, "", "12集"_sj, ""},
      {"巻"_sj, "", "巻"_sj, ""},
      {"集"_sj, "", "集"_sj, ""},
      {"物語巻"_sj, "", "物語巻"_sj, ""},
      // "第" and "編"
      {"物語 第3巻"_sj, "", "物語"_sj, "3"},
      {"物語 第三巻"_sj, "", "物語"_sj, "三"_sj},
      {"物語編2"_sj, "", "物語編"_sj, "2"},
      {"物語第2編3"_sj, "", "物語第2編"_sj, "3"},  // the later marker counts
      {"物語 第2部"_sj, "", "物語 第2部"_sj, ""},
      // nothing after the marker is no number: the "集" taken off above comes back
      {"芥川龍之介短編集"_sj, "", "芥川龍之介短編集"_sj, ""},
      {"はじめての動画編集"_sj, "", "はじめての動画編集"_sj, ""},
      {"物語 第"_sj, "", "物語 第"_sj, ""},
      {"短編集3巻"_sj, "", "短編集"_sj, "3"},
      // "VOL" and "NO"
      {"NOTE7", "", "NOTE7", ""},  // was an empty title and volume 7 (the title is never left empty)
      {"物語no5"_sj, "", "物語"_sj, "5"},
      {"Novel", "", "Novel", ""},  // no digits at the end: the title keeps its own form
      // angle brackets
      {"物語〈上〉"_sj, "", "物語"_sj, ""},
      {"物語 〈新装版〉"_sj, "", "物語"_sj, ""},
      {"物語〉"_sj, "", "物語〉"_sj, ""},
      // parenthesised groups
      {"物語(文庫版)(2)"_sj, "", "物語"_sj, "2"},
      {"物語(2)(3)"_sj, "", "物語"_sj, "3"},
      {"物語(1)(特装版)"_sj, "", "物語"_sj, "1"},
      {"物語(第2巻)"_sj, "", "物語"_sj, "2"},
      {"物語（上）"_sj, "", "物語"_sj, "上"_sj},
      {"物語(上(2))"_sj, "", "物語"_sj, ""},  // taken one level wider, then not a number
      {"物語(2)特装版"_sj, "", "物語"_sj, "2"},
      {"物語()続"_sj, "", "物語"_sj, ""},  // the empty group is a volume number too
      {"物語(文庫版)続"_sj, "", "物語(文庫版)続"_sj, ""},
      {"(物語)"_sj, "", "(物語)"_sj, ""},  // was an empty title (the title is never left empty)
      // a volume set before is kept
      {"物語(上)"_sj, "5", "物語"_sj, "5"},
      {"物語 3"_sj, "5", "物語 3"_sj, "5"},
      {"物語(2)特装版"_sj, "5", "物語(2)特装版"_sj, "5"},
      // full-width forms and spacing
      {"物語　３"_sj, "", "物語"_sj, "3"},
      {"  物語  ３  "_sj, "", "物語"_sj, "3"},
      {"物語！．"_sj, "", "物語!."_sj, ""},
      {"", "", "", ""},
      {"   ", "", "", ""},
  };
  Check(std::begin(cases), std::end(cases));
}

// A text that is nothing but a volume designation is a title: the cleaned text stays whole
// and the volume keeps the value it had before, whatever the steps found.
TEST_F(NormaliseTitleTest, DesignationAloneIsTheTitle) {
  const TitleCase cases[] = {
      {"NO.6", "", "NO.6", ""},
      {"ＮＯ．６"_sj, "", "NO.6", ""},       // cleaned: full-width letters, digits and signs
      {"  no.6  ", "", "no.6", ""},         // cleaned, but not upper-cased
      {"NO.6", "9", "NO.6", "9"},
      {"12巻"_sj, "", "12巻"_sj, ""},
      {"第3巻"_sj, "", "第3巻"_sj, ""},
      {"第３巻"_sj, "", "第3巻"_sj, ""},
      {"第"_sj, "", "第"_sj, ""},
      {"(2)", "", "(2)", ""},
      {"(上)"_sj, "5", "(上)"_sj, "5"},
      {"〈上〉"_sj, "", "〈上〉"_sj, ""},
      // a title is left, so the steps' volume stands
      {"物語 NO.6"_sj, "", "物語　"_sj, "6"},
      {"物語 第3巻"_sj, "", "物語"_sj, "3"},
      // an empty text stays empty
      {"　"_sj, "7", "", "7"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(NormaliseTitleTest, LatinVolumeMarkerKeepsTheUpperCaseFullWidthTitle) {
  const TitleCase cases[] = {
      {"Story Vol.3", "", "STORY　"_sj, "3"},
      {"物語 vol.12"_sj, "", "物語　"_sj, "12"},
  };
  Check(std::begin(cases), std::end(cases));
}

// A ")" that opens no group does not take the title with it.
TEST_F(NormaliseTitleTest, UnmatchedClosingBracketKeepsTheTitle) {
  const TitleCase cases[] = {
      {"物語)"_sj, "", "物語)"_sj, ""},
      {"物語(a)b)"_sj, "", "物語(a)b)"_sj, ""},
      {"3)物語("_sj, "", "3)物語("_sj, ""},
      {"物語 2)"_sj, "", "物語 2)"_sj, ""},
  };
  Check(std::begin(cases), std::end(cases));
}

// The volume words and markers are two-byte characters; bytes that only look like one, the
// second byte of a character followed by the first byte of the next, are not that word.
TEST_F(NormaliseTitleTest, MarkersNeverStartInsideACharacter) {
  const std::string kagi = Cat({"物語 3"_sj, "炎"_sj, "\xAA"});          // 炎 = 89 8A, ｪ = AA: "巻" is 8A AA
  const std::string dai = Cat({"物語"_sj, "苑"_sj, "覈"_sj});             // 苑 = 89 91, 覈 = E6 49: "第" is 91 E6
  const std::string no = Cat({"物語"_sj, "丑"_sj, "O5"});                 // 丑 = 89 4E: "N"
  const std::string angle = Cat({"物語"_sj, "堰"_sj, "q", "〉"_sj});      // 堰 = 89 81: "〈" is 81 71
  const TitleCase cases[] = {
      {kagi, "", kagi, ""},
      {dai, "", dai, ""},
      {no, "", no, ""},
      {angle, "", angle, ""},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(NormaliseTitleTest, LoneLeadByteAtTheEnd) {
  const std::string a = Cat({"物語"_sj, "\x8A"});
  const std::string b = Cat({"物語 3"_sj, "\x91"});
  const TitleCase cases[] = {
      {a, "", a, ""},
      {b, "", b, ""},
      {"\x81", "", "\x81", ""},
      {"(\x82)", "", "(\x82)", ""},  // was an empty title (the title is never left empty)
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(NormaliseTitleTest, LongTitles) {
  std::string groups = Cat({"物語"_sj});
  for (int i = 0; i < 200000; ++i) groups += "(2)";
  std::string kana;
  for (int i = 0; i < 200000; ++i) kana += "あ"_sj;
  const std::string closers(400000, ')');
  const std::string digits = Cat({"物語 "_sj, std::string(400000, '7')});
  const TitleCase cases[] = {
      {groups, "", "物語"_sj, "2"},
      {kana, "", kana, ""},
      {closers, "", closers, ""},
      {digits, "", "物語"_sj, std::string_view(digits).substr(5)},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(VolumeNumber, Forms) {
  const struct {
    std::string_view text;
    bool volume, kanji, roman;
  } cases[] = {
      {"", true, true, true},
      {"12", true, false, false},
      {"上"_sj, true, false, false},
      {"中"_sj, true, false, false},
      {"下"_sj, true, false, false},
      {"上下"_sj, false, false, false},
      {"一二三四五六七八九十百"_sj, true, true, false},
      {"壱弐参拾"_sj, true, true, false},
      {"十十"_sj, true, true, false},
      {"零"_sj, false, false, false},
      {"三a"_sj, false, false, false},  // a byte left over
      {"IVXivx", true, false, true},
      {"XIV", true, false, true},
      {"MCL", false, false, false},
      {"１"_sj, false, false, false},
      {"3a", false, false, false},
      {"第"_sj, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsVolumeNumberOrEmpty(c.text), c.volume) << c.text;
    EXPECT_EQ(IsKanjiNumeral(c.text), c.kanji) << c.text;
    EXPECT_EQ(IsRomanNumeral(c.text), c.roman) << c.text;
  }
}

TEST(TrailingDigits, RunAtTheEndOrTheTextUnchanged) {
  const struct {
    std::string_view text, want;
  } cases[] = {
      {"NO12", "12"}, {"1a2", "2"}, {"12", "12"}, {"abc", "abc"}, {"", ""}, {"３"_sj, "３"_sj},
  };
  for (const auto& c : cases) EXPECT_EQ(TrailingDigits(c.text), c.want) << c.text;
}

TEST(ToFullWidthUpper, UpperCasesTwoByteLetters) {
  const struct {
    std::string_view text, want;
  } cases[] = {
      {"ａｂｚ"_sj, "ＡＢＺ"_sj},
      {"αβω"_sj, "ΑΒΩ"_sj},
      {"аёнопя"_sj, "АЁНОПЯ"_sj},
      {"ⅰⅴⅹ"_sj, "ⅠⅤⅩ"_sj},
      {"\xFA\x40\xFA\x49", "ⅠⅩ"_sj},           // the same numerals in their second row
      {"ＡΩЯⅩ"_sj, "ＡΩЯⅩ"_sj},
      {"ヂ益漢字かな"_sj, "ヂ益漢字かな"_sj},  // second bytes 0x61 and 0x76 are not letters
  };
  for (const auto& c : cases) EXPECT_EQ(ToFullWidthUpper(c.text), c.want) << c.text;
}

TEST(ToFullWidthUpper, AsciiBecomesFullWidthUpperCase) {
  EXPECT_EQ(ToFullWidthUpper("ab1 z."), "ＡＢ１　Ｚ．"_sj);
}

}  // namespace
}  // namespace tarvo
