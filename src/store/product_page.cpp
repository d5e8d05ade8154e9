#include "store/product_page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "normalise/authors.h"
#include "normalise/credits.h"
#include "normalise/release_date.h"
#include "text/charset.h"
#include "text/markup.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/page_text.h"
#include "store/title_line.h"
#include "platform/platform.h"
#include "record/book_record.h"

namespace tarvo {

namespace {

// Decoded over the whole page, one after the other. "&amp;" goes first, so "&amp;lt;" ends as "<".
constexpr Replacement kEntities[] = {
    {"&amp;", "&"},
    {"&quot;", "”"_sj},
    {"&lt;", "<"},
    {"&gt;", ">"},
};

// The loaded page with its entities decoded; this creates or removes no line end.
std::string DecodeEntities(std::string text) {
  return ReplaceEach(text, kEntities);
}

// ---- Markers --------------------------------------------------------------------------------

// Each marker's bit is 1 << its index in kMarkers.
enum MarkerBit : std::uint16_t {
  kTitleMarker = 1u << 0,
  kLabelMarker = 1u << 1,
  kAuthorMarker = 1u << 2,
  kPriceMarker = 1u << 3,
  kDateMarker = 1u << 4,
  kPublisherMarker = 1u << 5,
  kSizeMarker = 1u << 6,
  kCoverMarker = 1u << 7,
  kParagraphMarker = 1u << 8,
  kDescriptionMarker = 1u << 9,
  kCartMarker = 1u << 10,
  kAuthorBlockEnd = 1u << 11,
  kDescriptionBlockEnd = 1u << 12,
};

constexpr std::string_view kMarkers[] = {
    "<h1 class=\"stTitle\">",
    "レーベル"_sj,
    "<p class=\"stAuthor\"><span>",
    "<span class=\"stPrice\">",
    "発売日"_sj,
    "出版社："_sj,
    "サイズ"_sj,
    "image/webp",
    "<p class=\"stText\">",
    "商品説明"_sj,
    "dy_put_cart",
    "<!-- .stOverview--></div>",
    "pbNested",
};
static_assert(std::size(kMarkers) == 13 && kDescriptionBlockEnd == 1u << 12);

// For each byte value, the markers that begin with it.
constexpr std::array<std::uint16_t, 256> MakeFirstByteTable() {
  std::array<std::uint16_t, 256> table{};
  for (std::size_t k = 0; k < std::size(kMarkers); ++k) {
    table[static_cast<unsigned char>(kMarkers[k][0])] |= static_cast<std::uint16_t>(1u << k);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kFirstByte = MakeFirstByteTable();

// The markers that `line` contains (byte search), found in one pass over it: a byte that begins
// no marker costs one table look-up.
std::uint16_t MarkersIn(std::string_view line) {
  std::uint16_t found = 0;
  const char* s = line.data();
  const std::size_t n = line.size();
  for (std::size_t p = 0; p + 1 < n; ++p) {  // every marker has two bytes or more
    for (unsigned candidates = kFirstByte[static_cast<unsigned char>(s[p])]; candidates != 0;
         candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const std::string_view m = kMarkers[k];
      if (s[p + 1] == m[1] && n - p >= m.size() && std::memcmp(s + p, m.data(), m.size()) == 0) {
        found = static_cast<std::uint16_t>(found | (1u << k));
      }
    }
  }
  return found;
}

// ---- Cleaning -------------------------------------------------------------------------------

// The bytes after the first ":" (all of the text without one), at most 100 of them, cut at a
// whole character: half a character would swallow the comma after its column in the result line.
std::string AfterColon(std::string_view text) { return CutToCharacters(AfterFirst(text, ":"), 100); }

// ---- The line loop --------------------------------------------------------------------------

class PageReader {
 public:
  PageReader(std::string_view text, const ParseContext& context, BookRecord& book)
      : lines_(SplitLineViews(text)), context_(context), book_(book) {}

  // Runs the checks over every line but the last two; true when a title line was handled.
  bool Read() {
    if (lines_.size() < 3) return false;
    markers_.reserve(lines_.size());
    for (std::string_view line : lines_) markers_.push_back(MarkersIn(line));
    for (std::size_t i = 0; i + 2 < lines_.size(); ++i) {
      if (context_.stop.StopRequested()) break;
      CheckLine(i);
    }
    return title_seen_;
  }

 private:
  void CheckLine(std::size_t i) {
    const std::uint16_t m = markers_[i];
    if (m == 0) return;
    BookRecord& book = book_;
    const std::string_view line = lines_[i];
    const std::string_view next = lines_[i + 1];
    if (m & kTitleMarker) {
      ParseTitleLine(line, true, book);
      title_seen_ = true;
      if (book.Title.empty()) ParseTitleLine(next, false, book);  // the title on the line after the tag
    }
    if ((m & kLabelMarker) && !cart_seen_) book.Label = GetBetween(next, ">", "<");
    if (m & kAuthorMarker) ReadAuthorBlock(i);
    if ((m & kPriceMarker) && !cart_seen_)
      book.Price = GetBetween(line, "<span class=\"stPrice\">", "</span>");
    if ((m & kDateMarker) && !cart_seen_) ParseReleaseDate(AfterColon(ToHalfWidth(StripTags(line))), book);
    if ((m & kPublisherMarker) && !cart_seen_) ReadPublisher(next);
    if ((m & kSizeMarker) && !cart_seen_) ReadSize(line);
    if ((m & kCoverMarker) && ContainsBytes(next, "width")) {
      book.ImageURL = GetBetween(next, "<img src=\"", "\" width");
    }
    if (m & kParagraphMarker) AddParagraph(StripTags(line));
    if (m & kDescriptionMarker) ReadDescriptionBlock(i + 1);
    if (m & kCartMarker) cart_seen_ = true;  // from the next line on
  }

  // From line `first` up to, not including, the line that closes the overview, or to the last
  // line of the page when none does.
  void ReadAuthorBlock(std::size_t first) {
    for (std::size_t k = first; k < lines_.size() && !(markers_[k] & kAuthorBlockEnd); ++k) {
      const std::string_view line = lines_[k];
      std::string x = RemoveEach(line, {"\t", "\r\n", "<br>"});
      if (ContainsBytes(x, "stPrice02")) {
        x = GetBetween(x, "<span>", "</span>");
        book_.Price = x;
      }
      if (!ContainsBytes(x, "stText") && ContainsBytes(x, "<a href=\"")) ReadCreditLine(line);
    }
  }

  void ReadCreditLine(std::string_view line) {
    std::string c = RemoveEach(line, {"\t", "\r\n", "<br>", " ", "（著）"_sj});
    c = StripTags(ReplaceAll(c, ",", "／"_sj));
    credits_.clear();
    ParseAuthorCredits(c, credits_);
    AssignAuthors(credits_, context_.authors, AuthorSlots{}, book_);
  }

  void ReadPublisher(std::string_view line) {
    std::string x = StripTags(RemoveEach(line, {"\t", "\r\n"}));
    x = AfterColon(ReplaceAll(x, "："_sj, ":"));
    book_.Publisher = RemoveAll(x, " ");
  }

  // "size/pages", or only the pages when there is no "/".
  void ReadSize(std::string_view line) {
    const std::string x = AfterColon(ToHalfAlnum(ToHalfWidth(StripTags(RemoveEach(line, {"\t", "\r\n"})))));
    book_.BookSize = BeforeFirst(x, "/");
    book_.Pages = RemoveEach(CutToCharacters(AfterFirst(x, "/"), 100), {"p", "ﾍﾟｰｼﾞ"_sj});
  }

  // A paragraph is kept only when it is longer than the whole description so far.
  void AddParagraph(const std::string& paragraph) {
    std::string& description = book_.Description;
    if (paragraph.size() > description.size()) description.append("\r\n").append(paragraph);
  }

  // Up to ten lines from `first`, ending before a "pbNested" line or after the last line.
  void ReadDescriptionBlock(std::size_t first) {
    std::string x;
    const std::size_t end = std::min(first + 10, lines_.size());
    for (std::size_t k = first; k < end && !(markers_[k] & kDescriptionBlockEnd); ++k) x.append(lines_[k]);
    x = RemoveEach(x, {"\t", "\r\n"});
    x = ReplaceAllIgnoreCase(x, "<br>", "\r\n");
    x = ReplaceAllIgnoreCase(x, "</td>", "\r\n");
    x = RemoveAll(StripTags(x), " ");
    x = ReplaceAll(x, "　"_sj, " ");
    book_.Description = ReplaceAll(x, "\r\n\r\n", "\r\n");
  }

  const std::vector<std::string_view> lines_;
  const ParseContext& context_;
  BookRecord& book_;
  CreditList credits_;  // the items of the credit line being read
  std::vector<std::uint16_t> markers_;
  bool title_seen_ = false;
  bool cart_seen_ = false;
};

}  // namespace

platform::StatusOr<bool> ParseProductPage(const std::string& pagePath, const ParseContext& context,
                                          BookRecord& book) {
  if (!platform::FileExists(pagePath)) return false;
  platform::StatusOr<std::string> text = LoadPageText(pagePath);
  if (!text.ok()) return text.status();
  if (!PageReader(DecodeEntities(std::move(text.value())), context, book).Read()) return false;
  book.Description = Trim(ReplaceAll(book.Description, "　"_sj, " "));
  if (platform::FileExists(pagePath + std::string(kPrivateModeSuffix))) ApplyPrivateMode(book);
  return true;
}

void ApplyPrivateMode(BookRecord& book) {
  // The size text reaches here in half-width form, so the word "comic" goes in both widths.
  book.BookSize = RemoveAll(RemoveAll(ReplaceAll(book.BookSize, "文庫"_sj, "A6"), "コミック"_sj), "ｺﾐｯｸ"_sj);
  book.Field17.clear();
  book.Field18.clear();
  book.PageURL.clear();
}

}  // namespace tarvo
