/*
 * Tests ParseProductPage, which reads a UTF-8 product page file and fills a BookRecord whose
 * expected values are Shift-JIS, and it also tests ApplyPrivateMode. The fixture writes the bytes
 * of each page to one temporary file and parses that file with an empty author dictionary and a
 * stop flag that the fixture owns. The groups of tests cover which lines are examined, decoding
 * and line ends, the cart marker rule, the detail lines, the description, the author block and
 * private mode, which is switched on by a marker file beside the page. The last groups parse whole
 * sample pages, including one of 20 MB.
 */
#include "store/product_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <atomic>
#include <vector>

#include "normalise/credits.h"
#include "text/charset.h"
#include "sjis/literal.h"
#include "platform/platform.h"
#include "dictionaries/dictionaries.h"
#include "record/book_record.h"

namespace tarvo {

// The record's fields.
using columns::kTitle, columns::kSubtitle, columns::kVolume, columns::kAuthor1, columns::kAuthor1Kana,
      columns::kAuthor2, columns::kAuthor2Kana, columns::kOtherAuthors, columns::kPublisher, columns::kLabel,
      columns::kBookSize, columns::kPageUrl, columns::kPrivateField17, columns::kPrivateField18, columns::kPrice,
      columns::kPubYear, columns::kPubMonth, columns::kPubDay, columns::kPages, columns::kDescription,
      columns::kImageUrl;
namespace {

namespace fs = std::filesystem;

// Shift-JIS shown as UTF-8 in failure messages.
std::string Show(std::string_view sjis) { return platform::Cp932ToUtf8(sjis); }

// Reads in binary so that CR bytes reach the parser unchanged. A file that cannot be opened gives
// an empty string, which only the 20 MB test checks for.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A page of the given lines (UTF-8, LF) followed by two closing lines, so that every given line
// is one the parser examines.
std::string Page(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) out.append(l).append("\n");
  // These two trailing lines make each given line one that is examined, because the first test
  // shows that the last two lines of a page never are.
  return out + "</body>\n</html>\n";
}

// Most pages open with this line, so a title is found and Parse returns true. The tests expect it
// to give the text before the first parenthesis as the title, "3" as the volume and an empty
// subtitle.
constexpr std::string_view kTitleLine = "<h1 class=\"stTitle\">星の栞 (青嵐文庫) (3)</h1>";

class ProductPageTest : public ::testing::Test {
 protected:
  // The random suffix gives each run its own directory, so test processes running at the same time
  // do not share one Temp.html.
  void SetUp() override {
    std::random_device seed;
    dir_ = fs::path(::testing::TempDir()) / ("tarvo_page_" + std::to_string(seed()));
    fs::create_directories(dir_);
  }
  // The error_code overload makes a failed removal report into the ignored code instead of
  // throwing out of TearDown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Every parse in a test uses this same path, and the private-mode marker is looked for beside
  // this name.
  std::string PagePath() const { return (dir_ / "Temp.html").string(); }

  // The truncating write replaces the previous case's page, so the case loops can reuse one file.
  // A new StopToken wraps stop_ on each call, so setting stop_ beforehand takes effect.
  platform::StatusOr<bool> ParseStatus(std::string_view bytes) {
    std::ofstream(PagePath(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return ParseProductPage(PagePath(), ParseContext{authors_, platform::StopToken(stop_)}, book_);
  }
  // A failed status is recorded as a test failure and turned into false, so a case that expects
  // false still reports a parse error.
  bool Parse(std::string_view bytes) {
    const platform::StatusOr<bool> parsed = ParseStatus(bytes);
    EXPECT_TRUE(parsed.ok()) << parsed.status().detail();
    return parsed.ok() && parsed.value();
  }

  // Creates "<page>.pembra_private" beside the page. PrivateModeFollowsTheMarkerFile shows that
  // private mode follows whether this file is present.
  void SetPrivateMode() { std::ofstream(PagePath() + ".pembra_private") << "x"; }

  fs::path dir_;
  BookRecord book_;
  DictionaryFile authors_;  // no author dictionary
  // This is read through the StopToken built in ParseStatus. Storing true before a parse stops the
  // parser before it examines any line.
  std::atomic<bool> stop_{false};
};

// ---- Lines examined ---------------------------------------------------------------------------

TEST_F(ProductPageTest, OnlyLinesBeforeTheLastTwoAreExamined) {
  const std::string title(kTitleLine);
  struct Case {
    const char* name;
    std::string page;
    bool found;
  } cases[] = {
      {"empty file", "", false},
      {"one line", title, false},
      {"two lines", title + "\n</html>\n", false},
      {"title in the second-to-last line", "<html>\n" + title + "\n</html>", false},
      {"title in the last line", "<html>\n<body>\n" + title + "\n", false},
      {"title in the third-to-last line", title + "\n</body>\n</html>", true},
      {"a line end at the very end adds no line", "<html>\n" + title + "\n</html>\n", false},
      {"empty lines count", title + "\n\n\n", true},
      {"lone CR ends a line", title + "\r</body>\r</html>\r", true},
      {"NUL ends the text", title + std::string(1, '\0') + "\n</body>\n</html>\n", false},
      {"NUL after the lines that matter", title + "\n</body>\n</html>" + std::string(1, '\0') + "junk", true},
  };
  // Worked example: "<html>\n" + title + "\n</html>\n" has three lines because the final LF adds
  // none, so the title is second-to-last and is not found. title + "\n\n\n" also has three lines,
  // with the title third-to-last, so it is found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is reset because the parser writes into the same book_, and a title left from an
    // earlier case would hide a miss.
    book_ = BookRecord{};
    EXPECT_EQ(Parse(c.page), c.found);
    // Ties the return value to the title column: a title is present exactly when Parse reports
    // true.
    EXPECT_EQ(book_[kTitle].empty(), !c.found) << Show(book_[kTitle]);
  }
}

TEST_F(ProductPageTest, MissingFileWritesNothing) {
  book_[kPrice] = "1";
  // A default StopToken is passed here. The result is still ok, but false, and the record keeps
  // its preset price because nothing is written when the file is absent.
  EXPECT_FALSE(ParseProductPage((dir_ / "absent.html").string(), ParseContext{authors_, {}}, book_).value());
  EXPECT_EQ(book_[kPrice], "1");
}

TEST_F(ProductPageTest, StopFlagSetBeforehandExaminesNoLine) {
  stop_.store(true);
  // Both lines would normally be read; with the flag set, neither the title nor the price is
  // written.
  EXPECT_FALSE(Parse(Page({kTitleLine, "<span class=\"stPrice\">880</span>"})));
  EXPECT_EQ(book_[kTitle], "");
  EXPECT_EQ(book_[kPrice], "");
}

TEST_F(ProductPageTest, TitleOnTheLineAfterTheTag) {
  struct Case {
    const char* name;
    std::string page;
    std::string_view title, subtitle, volume;
  } cases[] = {
      {"title after an empty tag", Page({"<h1 class=\"stTitle\">", "星の栞 (青嵐文庫) (3)", "</h1>"}),
       "星の栞"_sj, "", "3"},
      {"tag that holds only markup",
       Page({"<h1 class=\"stTitle\"><img src=\"t.png\"></h1>", "<span></span>"}), "", "", ""},
      {"a title on the tag's line wins", Page({kTitleLine, "月の栞 (青嵐文庫) (4)"}), "星の栞"_sj, "", "3"},
      // A title that reads like a volume designation is still a title on the tag's line: the
      // author line after it must not become the title and subtitle.
      {"a designation alone is the title",
       Page({"<h1 class=\"stTitle\">NO.6</h1>", "あさの あつこ(著)"}), "NO.6", "", ""},
      {"a number and its volume word",
       Page({"<h1 class=\"stTitle\">12巻</h1>", "あさの あつこ(著)"}), "12巻"_sj, "", ""},
      {"the next line after a tag with only spaces",
       Page({"<h1 class=\"stTitle\">　</h1>", "星の栞 (青嵐文庫) (3)"}), "星の栞"_sj, "", "3"},
  };
  // The cases show that the line after the tag is used only when the tag's own line has no text,
  // meaning empty or a lone full-width space. A tag line that holds only markup gives an empty
  // title, while Parse still returns true.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(c.page));
    EXPECT_EQ(book_[kTitle], c.title) << Show(book_[kTitle]);
    EXPECT_EQ(book_[kSubtitle], c.subtitle) << Show(book_[kSubtitle]);
    EXPECT_EQ(book_[kVolume], c.volume);
  }
}

// ---- Loading ----------------------------------------------------------------------------------

TEST_F(ProductPageTest, EntitiesAreDecodedInOrderOverTheWholePage) {
  struct Case {
    std::string_view text;
    std::string_view price;
  } cases[] = {
      {"A&amp;B", "A&B"},           {"&quot;x&quot;", "”x”"_sj},
      {"&amp;quot;", "”"_sj},                                // the escaped ampersand is decoded first
      {"&amp;lt;1&amp;gt;", "<1>"}, {"&amp;amp;", "&amp;"},  // one pass per entity
      {"&lt;&gt;", "<>"},           {"&#39;&nbsp;", "&#39;&nbsp;"},
  };
  // Each text is placed inside a price span so that its decoded form shows in the price column.
  // "&quot;" becomes a full-width closing quote, not an ASCII one. "&#39;" and "&nbsp;" are left
  // as written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    book_ = BookRecord{};
    const std::string line = "<span class=\"stPrice\">" + std::string(c.text) + "</span>";
    EXPECT_TRUE(Parse(Page({kTitleLine, line})));
    EXPECT_EQ(book_[kPrice], c.price) << Show(book_[kPrice]);
  }
}

TEST_F(ProductPageTest, LineEndsOfAnyKindGiveTheSameRecord) {
  const std::string lf = Page({kTitleLine, "<li>発売日：2024/05/17</li>", "<dt>出版社：</dt>",
                               "<dd>北斗書房</dd>", "<p class=\"stText\">あらすじ</p>"});
  // Rewrites each LF of the LF page into the given ending, so the three pages differ only in their
  // line ends.
  auto with = [&](std::string_view end) {
    std::string out;
    for (char ch : lf) {
      if (ch == '\n') {
        out.append(end);
      } else {
        out.push_back(ch);
      }
    }
    return out;
  };
  // The same title, day, publisher and description are expected whether lines end in LF, CR LF or
  // a lone CR.
  for (std::string_view end : {"\n", "\r\n", "\r"}) {
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(with(end)));
    EXPECT_EQ(book_[kTitle], "星の栞"_sj);
    EXPECT_EQ(book_[kPubDay], "17");
    EXPECT_EQ(book_[kPublisher], "北斗書房"_sj);
    EXPECT_EQ(book_[kDescription], "あらすじ"_sj);
  }
}

// The decoder sees the lines each ended by CR LF: a sequence cut short before a lone LF takes
// the CR as its last byte, and the LF still ends the line.
TEST_F(ProductPageTest, CutSequenceBeforeALineEndKeepsTheLine) {
  // The page has three lines: title, cut sequence, "</html>". The title is found only if the LF
  // after the cut bytes still ends that line. If the LF were swallowed, the title would fall among
  // the last two lines.
  EXPECT_TRUE(Parse(std::string(kTitleLine) + "\n\xE3\x81\n</html>\n"));
  EXPECT_EQ(book_[kTitle], "星の栞"_sj);
}

TEST_F(ProductPageTest, NulFromTheDecoderEndsTheText) {
  // C0 80 decodes to U+0000: the text ends there, so the title line is among the last two.
  EXPECT_FALSE(Parse(std::string(kTitleLine) + "\n\xC0\x80\n</body>\n</html>\n"));
}

TEST_F(ProductPageTest, InvalidUtf8IsAMalformedPage) {
  // ParseStatus is used directly because Parse would count the error as a failure. The lone 0x80
  // byte is a continuation byte with no lead byte before it.
  const platform::StatusOr<bool> parsed = ParseStatus(Page({kTitleLine, "<p>\x80</p>"}));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.status().kind(), platform::StatusKind::kMalformed);
  EXPECT_EQ(parsed.status().detail(), "UTF-8 Unknown code.");
}

// ---- The cart rule ------------------------------------------------------------------------------

TEST_F(ProductPageTest, CartMarkerStopsDetailMarkersFromTheNextLine) {
  struct Case {
    const char* name;
    // "guarded" marks the markers that stop being read on the lines after a cart marker. When a
    // marker needs its next line, "second" holds it; otherwise it is empty.
    std::string_view first, second;  // the marker line and, when the check reads it, the line after
    columns::Field field;
    std::string_view value;
    bool guarded;
  } cases[] = {
      {"label", "<dt>レーベル</dt>", "<dd>青嵐文庫</dd>", kLabel, "青嵐文庫"_sj, true},
      {"price", "<span class=\"stPrice\">880</span>", "", kPrice, "880", true},
      {"release date", "<li>発売日：2024/05/17</li>", "", kPubYear, "2024", true},
      {"publisher", "<dt>出版社：</dt>", "<dd>北斗書房</dd>", kPublisher, "北斗書房"_sj, true},
      {"size", "<li>サイズ：B6判/320p</li>", "", kPages, "320", true},
      {"cover", "<source type=\"image/webp\">", "<img src=\"c.jpg\" width=\"9\">", kImageUrl, "c.jpg",
       false},
      {"paragraph", "<p class=\"stText\">あらすじ</p>", "", kDescription, "あらすじ"_sj, false},
      {"description block", "<h2>商品説明</h2>", "<td>本文</td>", kDescription, "本文"_sj, false},
  };
  // The cart marker is the button with id dy_put_cart.
  const std::string cart = "<button id=\"dy_put_cart\"></button>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker on the cart line itself is still read.
    book_ = BookRecord{};
    // "second" may be empty; Page still adds it as a line, so the marker line stays among the
    // examined lines.
    EXPECT_TRUE(Parse(Page({kTitleLine, cart + std::string(c.first), c.second})));
    EXPECT_EQ(book_[c.field], c.value) << Show(book_[c.field]);
    // On the line after it only the unguarded markers are.
    book_ = BookRecord{};
    // With the cart marker alone on its line, the guarded markers on later lines are ignored. The
    // cover, the stText paragraph and the description block are still read.
    EXPECT_TRUE(Parse(Page({kTitleLine, cart, c.first, c.second})));
    EXPECT_EQ(book_[c.field], c.guarded ? std::string_view() : c.value) << Show(book_[c.field]);
  }
}

// ---- Details ----------------------------------------------------------------------------------

TEST_F(ProductPageTest, SizeLineSplitsIntoSizeAndPages) {
  struct Case {
    std::string_view line, size, pages;
  } cases[] = {
      {"<li><span>サイズ：</span>B6判/320p</li>", "B6判"_sj, "320"},
      {"<li>サイズ：416p</li>", "", "416"},
      {"<li>サイズ：文庫／352ページ</li>", "文庫"_sj, "352"},
      {"<li>\tサイズ：Ａ５判／１２８ｐ</li>", "A5判"_sj, "128"},
      {"<li>サイズ：19cm/1p/2p</li>", "19cm", "1/2"},
  };
  // From these cases: a size with no slash gives only pages ("416p" gives an empty size).
  // Full-width letters and digits become half-width ("Ａ５判" gives "A5判"). Several page counts are
  // joined by "/" ("1p/2p" gives "1/2").
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.line));
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(Page({kTitleLine, c.line})));
    EXPECT_EQ(book_[kBookSize], c.size) << Show(book_[kBookSize]);
    EXPECT_EQ(book_[kPages], c.pages) << Show(book_[kPages]);
  }
}

// The size of a long line is read from the start of the line only as far as the value goes;
// wherever the colon and the value fall against that reading's steps (4 KB, 32 KB, ...), with a
// two-byte character cut in two there or not, the value is that of the whole line.
TEST_F(ProductPageTest, LongSizeLineGivesTheValueOfTheWholeLine) {
  std::string fifty;
  for (int k = 0; k < 50; ++k) fifty.append("北"_sj);
  // 150 characters of UTF-8 become 300 bytes of Shift-JIS. With no slash, all of it is a page
  // value, which is cut to 100 bytes, meaning 50 characters.
  std::string longValue;  // 300 bytes, of which the first 100 are read
  for (int k = 0; k < 150; ++k) longValue.append("北");
  for (std::size_t step : {4096u, 32768u, 262144u}) {
    // The tested colon positions are step-112 to step-100 and step-8 to step+3, which places the
    // colon just before, on and just after a step. The loop skips the positions in between.
    for (std::size_t colon = step - 112; colon < step + 4; ++colon) {
      if (colon > step - 100 && colon < step - 8) continue;
      // The colon `colon` bytes into the half-width text of the line: "ｻｲｽﾞ" (4 bytes) after the
      // filler, of two-byte characters and an ASCII byte when the count is odd.
      const std::size_t fillerBytes = colon - 4;
      // Worked example: colon = 4093 gives fillerBytes = 4089. That is one 'x' plus 2044 two-byte
      // characters, which is 4089 Shift-JIS bytes, and 4 more bytes of "ｻｲｽﾞ" put the colon at
      // 4093.
      std::string filler(fillerBytes % 2, 'x');
      for (std::size_t k = 0; k < fillerBytes / 2; ++k) filler.append("北");
      for (const bool isLong : {false, true}) {
        SCOPED_TRACE(std::to_string(colon) + (isLong ? " long value" : ""));
        book_ = BookRecord{};
        const std::string value = isLong ? longValue : "B6判/320p";
        // ASSERT stops the test at the first failing parse, so one fault does not repeat across
        // several hundred iterations.
        ASSERT_TRUE(Parse(Page({kTitleLine, "<li>" + filler + "サイズ：" + value + "</li>"})));
        EXPECT_EQ(book_[kBookSize], isLong ? "" : "B6判"_sj) << Show(book_[kBookSize]);
        EXPECT_EQ(book_[kPages], isLong ? fifty : "320") << Show(book_[kPages]);
      }
    }
  }
}

TEST_F(ProductPageTest, ReleaseDateAndPublisherTakeTheTextAfterTheColon) {
  struct Case {
    std::string_view first, second;
    std::string_view year, month, day, publisher;
  } cases[] = {
      {"<li><span>発売日：</span>2023年11月8日</li>", "", "2023", "11", "08", ""},
      {"<li>発売日:２０２４年１２月</li>", "", "2024", "12", "", ""},
      {"<li>発売日未定</li>", "", "", "", "", ""},
      {"<dt>出版社：</dt>", "\t<a href=\"/p/\">北斗 書房</a></dd>", "", "", "", "北斗書房"_sj},
      {"<dt>出版社：</dt>", "<dd>発行：北斗書房 / 発売：南風社</dd>", "", "", "", "北斗書房/発売:南風社"_sj},
  };
  // Dates are split into year, month and a zero-padded day ("8日" gives "08"); a month with no day
  // leaves the day empty. A line with no colon gives nothing. The publisher is the text after the
  // first colon, with tags and spaces dropped and later full-width punctuation made half-width.
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.first));
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(Page({kTitleLine, c.first, c.second})));
    EXPECT_EQ(book_[kPubYear], c.year);
    EXPECT_EQ(book_[kPubMonth], c.month);
    EXPECT_EQ(book_[kPubDay], c.day);
    EXPECT_EQ(book_[kPublisher], c.publisher) << Show(book_[kPublisher]);
  }
}

TEST_F(ProductPageTest, CutsTo100BytesKeepWholeCharacters) {
  // A cut inside a two-byte character would leave half of it at the end of the column, and a
  // reader that steps over characters whole would take the next comma as its second byte.
  std::string kanji, odd;
  // 60 UTF-8 characters become 120 Shift-JIS bytes, and the cut to 100 bytes keeps 50 whole
  // characters.
  for (int k = 0; k < 60; ++k) kanji.append("北");
  // 99 ASCII bytes plus one two-byte character make 101 bytes. Byte 100 falls inside the
  // character, so the column keeps only the 99 ASCII bytes.
  odd = std::string(99, 'A') + "社";
  std::string fifty;
  for (int k = 0; k < 50; ++k) fifty.append("北"_sj);
  struct Case {
    std::string publisher, size;
    std::string wantPublisher, wantPages;
  } cases[] = {
      {kanji, kanji, fifty, fifty},
      {odd, odd, std::string(99, 'A'), std::string(99, 'A')},
  };
  for (const Case& c : cases) {
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(Page({kTitleLine, "<dt>出版社：</dt>", "<dd>" + c.publisher + "</dd>",
                            "<li>サイズ：" + c.size + "</li>"})));
    EXPECT_EQ(book_[kPublisher], c.wantPublisher) << Show(book_[kPublisher]);
    EXPECT_EQ(book_[kPages], c.wantPages) << Show(book_[kPages]);
  }
}

TEST_F(ProductPageTest, LabelIsTheTextOfTheNextLinesFirstElement) {
  struct Case {
    std::string_view next, label;
  } cases[] = {
      {"<a href=\"/label/\">青嵐文庫</a></li>", "青嵐文庫"_sj},
      {"\t<dd><a href=\"/label/\">青嵐文庫</a></dd>", ""},  // the text between <dd> and <a>
      {"青嵐文庫", ""},
  };
  // The label is read from the line after the label marker. Its first element's text counts only
  // when the line starts with that element. A line with text but no element gives an empty label.
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.next));
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(Page({kTitleLine, "<dt>レーベル</dt>", c.next})));
    EXPECT_EQ(book_[kLabel], c.label) << Show(book_[kLabel]);
  }
}

TEST_F(ProductPageTest, CoverComesFromTheImageLineWithAWidth) {
  const std::string_view webp = "<source type=\"image/webp\" srcset=\"a.webp\">";
  struct Case {
    const char* name;
    std::string page;
    std::string_view url;
  } cases[] = {
      {"image with width", Page({kTitleLine, webp, "<img src=\"https://x/a.jpg\" width=\"240\">"}),
       "https://x/a.jpg"},
      {"image without width", Page({kTitleLine, webp, "<img src=\"https://x/a.jpg\" loading=\"lazy\">"}), ""},
      {"width without image", Page({kTitleLine, webp, "<div width=\"240\">"}), ""},
      {"a later cover replaces",
       Page({kTitleLine, webp, "<img src=\"a.jpg\" width=\"1\">", webp, "<img src=\"b.jpg\" width=\"1\">"}),
       "b.jpg"},
      {"a later one without width does not",
       Page({kTitleLine, webp, "<img src=\"a.jpg\" width=\"1\">", webp, "<img src=\"b.jpg\">"}), "a.jpg"},
  };
  // A cover is taken only from an image line that follows the webp source line and has both src
  // and width. A later image line that qualifies replaces it; one without a width leaves the
  // earlier cover.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(c.page));
    EXPECT_EQ(book_[kImageUrl], c.url);
  }
}

// ---- Description ------------------------------------------------------------------------------

std::string Paragraph(int bytes) {  // "<p class="stText">" and `bytes` bytes of full-width text
  std::string text = "<p class=\"stText\">";
  for (int k = 0; k < bytes / 2; ++k) text.append("あ");
  return text + "</p>";
}

std::string SjisText(int bytes) {
  std::string text;
  for (int k = 0; k < bytes / 2; ++k) text.append("あ"_sj);
  return text;
}

// Worked example for "40, 20, 60": 40 bytes are kept; 20 bytes are not longer and are dropped; 60
// bytes are longer and are appended after CR LF. The second case shows that a 42-byte paragraph is
// still dropped after one of 40.
TEST_F(ProductPageTest, ParagraphIsKeptOnlyWhenLongerThanTheDescription) {
  struct Case {
    const char* name;
    std::string page;
    std::string description;
  } cases[] = {
      {"40, 20, 60 bytes", Page({kTitleLine, Paragraph(40), Paragraph(20), Paragraph(60)}),
       SjisText(40) + "\r\n" + SjisText(60)},
      {"as long as the description so far", Page({kTitleLine, Paragraph(40), Paragraph(42)}), SjisText(40)},
      {"block replaces paragraphs",
       Page({kTitleLine, Paragraph(40), "<h2>商品説明</h2>", "<td>本文</td>", "<div class=\"pbNested\">"}),
       std::string("本文"_sj)},
      {"paragraph after a block is measured against the whole",
       Page({kTitleLine, "<h2>商品説明</h2>", "<td>本文</td>", "<div class=\"pbNested\">", Paragraph(4),
             Paragraph(10)}),
       std::string("本文\r\n\r\n"_sj) + SjisText(10)},
      {"full-width spaces and the ends", Page({kTitleLine, "<p class=\"stText\">　あ　い　</p>"}),
       std::string("あ い"_sj)},
  };
  // The block case shows that the description block replaces paragraphs read before it rather than
  // appending to them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(c.page));
    EXPECT_EQ(book_[kDescription], c.description) << Show(book_[kDescription]);
  }
}

TEST_F(ProductPageTest, DescriptionBlockCleaning) {
  struct Case {
    const char* name;
    std::string page;
    std::string_view description;
  } cases[] = {
      {"breaks of either case",
       Page({kTitleLine, "<h2>商品説明</h2>", "<td>一<BR>二<br>三</TD><td>四</td>",
             "<div class=\"pbNested\">"}),
       "一\r\n二\r\n三\r\n四"_sj},
      {"blank lines collapse once",
       Page({kTitleLine, "<h2>商品説明</h2>", "一<br><br>二<br><br><br>三", "<div class=\"pbNested\">"}),
       "一\r\n二\r\n\r\n三"_sj},
      {"spaces go, full-width spaces become spaces",
       Page({kTitleLine, "<h2>商品説明</h2>", "\tA B　C", "<div class=\"pbNested\">"}), "AB C"},
      {"lines are joined with nothing between",
       Page({kTitleLine, "<h2>商品説明</h2>", "一", "二", "<div class=\"pbNested\">", "三"}), "一二"_sj},
      {"nothing when the next line is the end",
       Page({kTitleLine, "<h2>商品説明</h2>", "<div class=\"pbNested\">", "一"}), ""},
      {"at most ten lines",
       Page({kTitleLine, "<h2>商品説明</h2>", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "X"}),
       "1234567890"},
      {"ends with the page", std::string(kTitleLine) + "\n<h2>商品説明</h2>\n一\n二\n", "一二"_sj},
  };
  // Worked example for collapsing: two breaks in a row give one CR LF, and three give two, so each
  // run of breaks loses one. The block reads at most ten lines when there is no end marker. The
  // last case reads its lines even though they are the page's last two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(c.page));
    EXPECT_EQ(book_[kDescription], c.description) << Show(book_[kDescription]);
  }
}

// ---- Author block -----------------------------------------------------------------------------

constexpr std::string_view kBlockEnd = "<!-- .stOverview--></div>";

TEST_F(ProductPageTest, AuthorBlockRunsToTheOverviewEnd) {
  struct Case {
    const char* name;
    std::string page;
    std::string_view author1, author2, others, price;
  } cases[] = {
      {"credit lines up to the end marker",
       Page({kTitleLine, "<p class=\"stAuthor\"><span><a href=\"/a\">月城 遥</a>（著）</span></p>",
             "<p><a href=\"/b\">七瀬 ひなた</a>（イラスト）</p>", kBlockEnd,
             "<p><a href=\"/c\">その後</a></p>"}),
       "月城遥"_sj, "七瀬ひなた"_sj, "", ""},
      {"end marker on the marker line",
       Page({kTitleLine, "<p class=\"stAuthor\"><span><a href=\"/a\">月城 遥</a>" + std::string(kBlockEnd)}),
       "", "", "", ""},
      {"names joined by commas",
       Page({kTitleLine,
             "<p class=\"stAuthor\"><span><a href=\"/a\">甲</a>, <a href=\"/b\">乙</a>, "
             "<a href=\"/c\">丙</a></span>",
             kBlockEnd}),
       "甲"_sj, "乙"_sj, "丙"_sj, ""},
      {"paragraphs and lines without links are no credits",
       Page({kTitleLine, "<p class=\"stAuthor\"><span>",
             "<p class=\"stText\">本文 <a href=\"/x\">続き</a></p>", "<p>著者 月城遥</p>", kBlockEnd}),
       "", "", "", ""},
      {"price from stPrice02",
       Page({kTitleLine, "<p class=\"stAuthor\"><span>",
             "<p class=\"stPrice02\">定価<span>1,540</span>円</p>", kBlockEnd}),
       "", "", "", "1,540"},
      {"stPrice replaces stPrice02",
       Page({kTitleLine, "<p class=\"stAuthor\"><span>", "<p class=\"stPrice02\"><span>1400</span></p>",
             kBlockEnd, "<span class=\"stPrice\">1540</span>"}),
       "", "", "", "1540"},
      {"a block ending with the page",
       std::string(kTitleLine) +
           "\n<p class=\"stAuthor\"><span><a href=\"/a\">月城 遥</a></span>\n"
           "</p>\n<p><a href=\"/b\">七瀬 ひなた</a></p>\n",
       "月城遥"_sj, "七瀬ひなた"_sj, "", ""},
      {"each marker line starts the block again; names are assigned once",
       Page({kTitleLine, "<p class=\"stAuthor\"><span><a href=\"/a\">甲</a></span>",
             "<p class=\"stAuthor\"><span><a href=\"/b\">乙</a></span>",
             "<p class=\"stAuthor\"><span><a href=\"/c\">丙</a></span>", kBlockEnd}),
       "甲"_sj, "乙"_sj, "丙"_sj, ""},
  };
  // Credits with links fill Author1, then Author2, then OtherAuthors. A price inside the block
  // comes from stPrice02 but is replaced by a later stPrice. The block still reads the page's last
  // two lines when they follow the marker.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    book_ = BookRecord{};
    EXPECT_TRUE(Parse(c.page));
    EXPECT_EQ(book_[kAuthor1], c.author1) << Show(book_[kAuthor1]);
    EXPECT_EQ(book_[kAuthor2], c.author2) << Show(book_[kAuthor2]);
    EXPECT_EQ(book_[kOtherAuthors], c.others) << Show(book_[kOtherAuthors]);
    EXPECT_EQ(book_[kPrice], c.price);
  }
}

// The host's columns hold an illustrator or an original author as a plain name; the role word
// of each name goes beside them, once, however often the block is read again.
TEST_F(ProductPageTest, EachCreditKeepsTheRoleWordOfItsRule) {
  // Three stAuthor lines give five credits: the first two fill the two author columns and the rest
  // go to OtherAuthors, joined by CR LF.
  ASSERT_TRUE(Parse(Page({kTitleLine,
                          "<p class=\"stAuthor\"><span><a href=\"/a\">月城 遥</a>（著）, "
                          "<a href=\"/b\">七瀬 ひなた</a>（イラスト）</span></p>",
                          "<p class=\"stAuthor\"><span>原作：<a href=\"/c\">八雲 千尋</a>, "
                          "作画：<a href=\"/d\">瀬川 灯</a></span></p>",
                          "<p class=\"stAuthor\"><span><a href=\"/e\">水無瀬 透</a>〔翻訳〕</span></p>", kBlockEnd})));
  EXPECT_EQ(book_[kAuthor2], "七瀬ひなた"_sj);  // the column as before: no label
  // Only the bracketed role is written into the column text. Roles given as a prefix, or in
  // full-width parentheses, appear only in Roles.
  EXPECT_EQ(book_[kOtherAuthors], "八雲千尋\r\n瀬川灯\r\n水無瀬透 [翻訳]"_sj);
  const std::vector<CreditRole> want = {
      {kAuthor1, std::string("月城遥"_sj), ""},
      {kAuthor2, std::string("七瀬ひなた"_sj), std::string("イラスト"_sj)},
      {kOtherAuthors, std::string("八雲千尋"_sj), std::string("原作"_sj)},
      {kOtherAuthors, std::string("瀬川灯"_sj), std::string("作画"_sj)},
      {kOtherAuthors, std::string("水無瀬透 [翻訳]"_sj), std::string("翻訳"_sj)},
  };
  // One CreditRole per credit, in page order, holding the column, the name as stored and the role
  // word. A credit with the plain author role gets an empty word.
  EXPECT_EQ(book_.Roles, want);
}

// ---- Private mode ------------------------------------------------------------------------------

TEST_F(ProductPageTest, PrivateModeFollowsTheMarkerFile) {
  struct Case {
    std::string_view size;
    bool marker;
    std::string_view bookSize, pageUrl;
  } cases[] = {
      {"文庫／320p", true, "A6", ""},
      {"文庫／320p", false, "文庫"_sj, "https://s/p.html"},
      // The size text is half-width by now: "comic" goes in that form too.
      {"B6判コミック／160p", true, "B6判"_sj, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.size));
    // The marker is removed first so that one case's marker does not carry over to the next;
    // removing a missing file does not throw.
    fs::remove(PagePath() + ".pembra_private");
    if (c.marker) SetPrivateMode();
    book_ = BookRecord{};
    book_[kPageUrl] = "https://s/p.html";
    book_[kPrivateField17] = "17";
    // With the marker, the size is rewritten and the page URL and private field 17 are cleared.
    // Without it, all three keep their values.
    EXPECT_TRUE(Parse(Page({kTitleLine, "<li>サイズ：" + std::string(c.size) + "</li>"})));
    EXPECT_EQ(book_[kBookSize], c.bookSize) << Show(book_[kBookSize]);
    EXPECT_EQ(book_[kPageUrl], c.pageUrl);
    EXPECT_EQ(book_[kPrivateField17], c.marker ? "" : "17");
  }
}

TEST_F(ProductPageTest, PrivateModeAdjustsTheSize) {
  struct Case {
    std::string_view before, after;
  } cases[] = {
      {"文庫"_sj, "A6"},
      {"コミック文庫"_sj, "A6"},
      {"ｺﾐｯｸ文庫"_sj, "A6"},
      {"文庫コミック 文庫"_sj, "A6 A6"},
      {"B6判"_sj, "B6判"_sj},
  };
  // ApplyPrivateMode is called on the record directly, so no page is parsed here.
  SetPrivateMode();
  for (const Case& c : cases) {
    book_ = BookRecord{};
    book_[kBookSize] = std::string(c.before);
    book_[kPrivateField18] = "18";
    // "文庫" becomes "A6" together with a comic word next to it in full-width or half-width
    // katakana. Other sizes stay as they are, and private field 18 is cleared.
    ApplyPrivateMode(book_);
    EXPECT_EQ(book_[kBookSize], c.after) << Show(c.before);
    EXPECT_EQ(book_[kPrivateField18], "");
  }
}

TEST_F(ProductPageTest, PrivateModeIsNotAppliedWithoutATitle) {
  SetPrivateMode();
  book_[kPageUrl] = "https://s/p.html";
  // The size line is the third-to-last line and is read, but with no title, Parse is false and
  // neither the size nor the URL is rewritten.
  EXPECT_FALSE(Parse(Page({"<li>サイズ：文庫／320p</li>"})));
  EXPECT_EQ(book_[kBookSize], "文庫"_sj);
  EXPECT_EQ(book_[kPageUrl], "https://s/p.html");
}

// ---- Whole pages --------------------------------------------------------------------------------

struct Fields {
  std::string_view title, subtitle, volume, label;
  std::string_view author1, author1Kana, author2, author2Kana, others;
  std::string_view publisher, price, year, month, day, bookSize, pages, imageUrl;
  std::string_view description;  // not compared when empty
};

void ExpectRecord(const BookRecord& b, const Fields& f) {
  // Each row pairs a display name with the record's column and the expected value, so one loop
  // checks all of them and names the column that differs.
  const std::pair<const char*, std::pair<const std::string*, std::string_view>> rows[] = {
      {"Title", {&b[kTitle], f.title}},
      {"Subtitle", {&b[kSubtitle], f.subtitle}},
      {"Volume", {&b[kVolume], f.volume}},
      {"Label", {&b[kLabel], f.label}},
      {"Author1", {&b[kAuthor1], f.author1}},
      {"Author1Kana", {&b[kAuthor1Kana], f.author1Kana}},
      {"Author2", {&b[kAuthor2], f.author2}},
      {"Author2Kana", {&b[kAuthor2Kana], f.author2Kana}},
      {"OtherAuthors", {&b[kOtherAuthors], f.others}},
      {"Publisher", {&b[kPublisher], f.publisher}},
      {"Price", {&b[kPrice], f.price}},
      {"PubYear", {&b[kPubYear], f.year}},
      {"PubMonth", {&b[kPubMonth], f.month}},
      {"PubDay", {&b[kPubDay], f.day}},
      {"BookSize", {&b[kBookSize], f.bookSize}},
      {"Pages", {&b[kPages], f.pages}},
      {"ImageURL", {&b[kImageUrl], f.imageUrl}},
  };
  for (const auto& [name, pair] : rows) {
    EXPECT_EQ(*pair.first, pair.second)
        << name << ": " << Show(*pair.first) << " / expected " << Show(pair.second);
  }
  // Some sample cases leave the description empty so that it is not compared. SampleStorePages
  // then checks only that it is non-empty.
  if (!f.description.empty()) {
    EXPECT_EQ(b[kDescription], f.description) << Show(b[kDescription]);
  }
}

TEST_F(ProductPageTest, NovelPageWithLineFeeds) {
  // TARVO_TEST_DATA names the directory of test pages. ASSERT stops the test before comparing a
  // record that was not filled.
  ASSERT_TRUE(Parse(ReadFile(fs::path(TARVO_TEST_DATA) / "page_novel_lf.html")));
  ExpectRecord(book_, {"灯火の魔導書店"_sj, "", "3", "北斗ノベルス"_sj, "宵町カナタ"_sj, "", "ふゆの"_sj, "",
                "魔導史研究会 [監修]"_sj, "北斗書房"_sj, "1430", "2024", "05", "17", "B6判"_sj, "320",
                "https://img.tarvo.example/cover/9784861209871.jpg",
                "路地裏の小さな書店「灯火堂」。\r\n"
                "店主のミナが売るのは、読むと魔法が使えるようになる本だった。\r\n\r\n"
                "”禁書”を求める客が現れた夜、店の灯が消える――。"_sj});
}

TEST_F(ProductPageTest, ComicPageWithCrLf) {
  ASSERT_TRUE(Parse(ReadFile(fs::path(TARVO_TEST_DATA) / "page_comic_crlf.html")));
  // The subtitle keeps its trailing space, and the day is empty because this page's date has only
  // a year and a month.
  ExpectRecord(book_, {"竜とパン屋の七日間"_sj, "特装版 "_sj, "2", "ひだまりコミックス"_sj, "麦野こむぎ"_sj, "",
                "ささめゆき"_sj, "", "灰原ミオ [キャラクター原案]"_sj, "株式会社月舟出版"_sj, "880", "2024",
                "12", "", "B6判"_sj, "160", "https://img.tarvo.example/cover/sample/9784801549876_01.jpg",
                "小さなパン屋に竜がやってきた！ 特設ページはこちら\r\n"
                "町いちばんのパン屋を目指すトマのもとに、人の姿に化けた竜のルルが弟子入りを志願してきた。 "
                "ふたりの騒がしくも温かい七日間を描く、ほのぼの異種族ベーカリーコメディ第２巻。"_sj});
}

// The sample store's product pages give the fields its README promises.
TEST_F(ProductPageTest, SampleStorePages) {
  struct Book {
    const char* id;
    Fields fields;
  } books[] = {
      {"30418276",
       {"星渡りの図書館"_sj, "", "3", "北斗ノベルス"_sj, "月城遥"_sj, "", "七瀬ひなた"_sj, "", "",
        "北斗書房"_sj, "1430", "2024", "05", "17", "B6判"_sj, "320",
        "https://img.tarvo.example/cover/9784861203312.jpg", ""}},
      {"30522914",
       {"霧の港町"_sj, "", "上"_sj, "青藍海外ミステリ"_sj, "エリック・ヴァルデン"_sj, "",
        "水無瀬透 [翻訳]"_sj, "", "", "青藍社"_sj, "1210", "2023", "11", "08", "文庫"_sj, "448",
        "https://img.tarvo.example/cover/9784877359706.jpg",
        "北海に面した港町ハルスタッドで、灯台守の老人が姿を消した。\r\n"
        "残されたのは濡れた航海日誌と、十三年前の日付が記された一枚の切符だけ。\r\n\r\n"
        "北欧ミステリの新鋭による長編、待望の邦訳。"_sj}},
      {"29877031",
       {"猫とまどろむ午後"_sj, "", "2", "ひだまりコミックス"_sj, "柚木こはる"_sj, "", "森野すず"_sj, "", "",
        "月舟出版"_sj, "748", "2023", "09", "27", "B6判"_sj, "176",
        "https://img.tarvo.example/cover/9784801541542.jpg", ""}},
      {"31055608",
       {"星降る坂の喫茶店"_sj, "新装版 "_sj, "", "ミモザ文庫"_sj, "椎名まどか"_sj, "シイナマドカ"_sj,
        "朝霧ユウ"_sj, "", "", "白鷺書院"_sj, "902", "2024", "03", "01", "文庫"_sj, "352",
        "https://img.tarvo.example/cover/9784792214043.jpg",
        "坂の上の小さな喫茶店。\r\n"
        "星の降る夜にだけ開く喫茶店「ほしみ」には、言えなかった言葉を抱えたお客さんが訪れる。"
        "店主の澪が淹れる一杯が、止まっていた時間をそっと動かしていく。"_sj}},
      {"31290044",
       {"はじまりの鍵と七つの扉"_sj, "", "4", "灯台舎ファンタジア"_sj, "真白リツ"_sj, "",
        "灰原ミオ [キャラクター原案]"_sj, "", "", "灯台舎"_sj, "1540", "2025", "03", "", "四六判"_sj, "304",
        "https://img.tarvo.example/cover/9784884326661.jpg", ""}},
      {"28734115",
       {"やさしい発酵食の教科書"_sj, "", "", "", "小野寺紗枝 [監修]"_sj, "", "桜庭出版編集部 [編]"_sj, "", "",
        "桜庭出版"_sj, "1650", "2021", "07", "01", "A5判"_sj, "128",
        "https://img.tarvo.example/cover/9784833100496.jpg",
        "毎日のごはんに取り入れやすい発酵食のレシピを、\r\n"
        "基本の仕込み方からアレンジ料理まで写真つきで紹介します。\r\n"
        "【収録内容】\r\n１章 発酵のきほん\r\n２章 塩麹と醤油麹\r\n３章 ぬか漬けと甘酒"_sj}},
      {"30066352",
       {"数理パズルの迷宮"_sj, "", "2", "ことのは新書"_sj, "三枝航"_sj, "", "葛城玲奈"_sj, "", "北条勇人"_sj,
        "萌黄書店"_sj, "1100", "2024", "01", "25", "新書判"_sj, "256",
        "https://img.tarvo.example/cover/9784754060749.jpg",
        "魔方陣、覆面算、ハノイの塔&ナンバーリンク。\r\n"
        "数学オリンピック経験者の三人が、「ひらめき」を鍛える全60問を出題。"_sj}},
      {"31500827",
       {"錆びた王冠の騎士団"_sj, "", "5", "汐見ファンタジー文庫"_sj, "黒羽蓮"_sj, "クロバレン"_sj,
        "碧井ソラ"_sj, "", "", "汐見社"_sj, "968", "2022", "12", "09", "", "416",
        "https://img.tarvo.example/cover/9784815798406.jpg", ""}},
      {"27611950",
       {"風の街のレシピ帖"_sj, "", "2", "こもれび文庫"_sj, "汐崎ことり"_sj, "", "日向夏彦 [解説]"_sj, "", "",
        "花筏書房"_sj, "748", "2019", "04", "", "文庫"_sj, "272",
        "https://img.tarvo.example/cover/9784770635488.jpg", ""}},
      {"31733469",
       {"海辺の測量士"_sj, "", "1", "潮騒コミックス"_sj, "八雲千尋"_sj, "", "瀬川灯"_sj, "", "", "霧笛堂"_sj,
        "792", "2024", "10", "10", "B6判"_sj, "192", "https://img.tarvo.example/cover/9784846280963.jpg",
        ""}},
  };
  // Each page is read from TARVO_SAMPLE_DIR/store/product/<id>.html and parsed into a fresh
  // record.
  for (const Book& book : books) {
    SCOPED_TRACE(book.id);
    book_ = BookRecord{};
    ASSERT_TRUE(
        Parse(ReadFile(fs::path(TARVO_SAMPLE_DIR) / "store" / "product" / (std::string(book.id) + ".html"))));
    ExpectRecord(book_, book.fields);
    EXPECT_FALSE(book_[kDescription].empty());
  }
}

// ---- Large input --------------------------------------------------------------------------------

// A 20 MB page: the novel page over and over. Every later copy comes after a cart marker, so its
// details do not count, but its author block does: its stPrice02 is the last price read. Names
// repeat and are assigned once.
TEST_F(ProductPageTest, TwentyMegabytePage) {
  const std::string one = ReadFile(fs::path(TARVO_TEST_DATA) / "page_novel_lf.html");
  ASSERT_FALSE(one.empty());
  std::string page;
  // 20u << 20 is 20,971,520 bytes. The reserve avoids growing the string copy by copy, and the
  // loop appends whole copies, so the page ends on a copy boundary.
  page.reserve(20u << 20);
  while (page.size() < (20u << 20)) page.append(one);
  ASSERT_TRUE(Parse(page));
  EXPECT_EQ(book_[kTitle], "灯火の魔導書店"_sj);
  // A single copy gives "1430". The later copies' author blocks make their stPrice02 value the
  // final price.
  EXPECT_EQ(book_[kPrice], "1300");
  EXPECT_EQ(book_[kAuthor1], "宵町カナタ"_sj);
  EXPECT_EQ(book_[kOtherAuthors], "魔導史研究会 [監修]"_sj);
  EXPECT_EQ(book_[kPubYear], "2024");  // later copies' date lines all follow a cart marker
  EXPECT_EQ(book_[kPubMonth], "05");
}

}  // namespace
}  // namespace tarvo
