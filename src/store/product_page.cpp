#include "store/product_page.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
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
#include "store/page_markers.h"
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
    const MarkerSet m = markers_[i];
    if (m == 0) return;
    BookRecord& book = book_;
    const std::string_view line = lines_[i];
    const std::string_view next = lines_[i + 1];
    if (m & Bit(kTitleMarker)) {
      ParseTitleLine(line, true, book);
      title_seen_ = true;
      if (book.Title.empty()) ParseTitleLine(next, false, book);  // the title on the line after the tag
    }
    if ((m & Bit(kLabelMarker)) && !cart_seen_) book.Label = GetBetween(next, ">", "<");
    if (m & Bit(kAuthorMarker)) ReadAuthorBlock(i);
    if ((m & Bit(kPriceMarker)) && !cart_seen_)
      book.Price = GetBetween(line, kPageMarkers[kPriceMarker].text, "</span>");
    if ((m & Bit(kDateMarker)) && !cart_seen_) ParseReleaseDate(AfterColon(ToHalfWidth(StripTags(line))), book);
    if ((m & Bit(kPublisherMarker)) && !cart_seen_) ReadPublisher(next);
    if ((m & Bit(kSizeMarker)) && !cart_seen_) ReadSize(line);
    if ((m & Bit(kCoverMarker)) && ContainsBytes(next, "width")) {
      book.ImageURL = GetBetween(next, "<img src=\"", "\" width");
    }
    if (m & Bit(kParagraphMarker)) AddParagraph(StripTags(line));
    if (m & Bit(kDescriptionMarker)) ReadDescriptionBlock(i + 1);
    if (m & Bit(kCartMarker)) cart_seen_ = true;  // from the next line on
  }

  // From line `first` up to, not including, the line that closes the overview, or to the last
  // line of the page when none does.
  void ReadAuthorBlock(std::size_t first) {
    for (std::size_t k = first; k < lines_.size() && !(markers_[k] & Bit(kAuthorBlockEnd)); ++k) {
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
    for (std::size_t k = first; k < end && !(markers_[k] & Bit(kDescriptionBlockEnd)); ++k) x.append(lines_[k]);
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
  std::vector<MarkerSet> markers_;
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

platform::StatusOr<std::vector<MarkerSet>> MarkersByLine(const std::string& pagePath) {
  std::vector<MarkerSet> markers;
  if (!platform::FileExists(pagePath)) return markers;
  platform::StatusOr<std::string> text = LoadPageText(pagePath);
  if (!text.ok()) return text.status();
  const std::string decoded = DecodeEntities(std::move(text.value()));
  for (std::string_view line : SplitLineViews(decoded)) markers.push_back(MarkersIn(line));
  return markers;
}

void ApplyPrivateMode(BookRecord& book) {
  // The size text reaches here in half-width form, so the word "comic" goes in both widths.
  book.BookSize = RemoveAll(RemoveAll(ReplaceAll(book.BookSize, "文庫"_sj, "A6"), "コミック"_sj), "ｺﾐｯｸ"_sj);
  book.Field17.clear();
  book.Field18.clear();
  book.PageURL.clear();
}

}  // namespace tarvo
