#include "store/product_page.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// The record's fields.
using columns::kTitle, columns::kAuthor1, columns::kAuthor2, columns::kPublisher, columns::kLabel,
      columns::kBookSize, columns::kPageUrl, columns::kPrivateField17, columns::kPrivateField18, columns::kPrice,
      columns::kPages, columns::kDescription, columns::kImageUrl;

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
  return ReplaceEach(std::move(text), kEntities);
}

// ---- Cleaning -------------------------------------------------------------------------------

// The bytes after the first ":" (all of the text without one), at most 100 of them, cut at a
// whole character: half a character would swallow the comma after its column in the result line.
std::string AfterColon(std::string_view text) {
  const std::size_t colon = FindBytes(text, ":");
  return CutToCharacters(colon == npos ? text : text.substr(colon + 1), 100);
}

// The text of a line without its tags, and that in half-width form, as several rules read a
// line: made once, when a rule first asks, so that a long line holding many markers is not
// cleaned once for each.
class LineForms {
 public:
  explicit LineForms(std::string_view line) : line_(line) {}
  std::string_view Line() const { return line_; }
  // StripTags of the line.
  const std::string& Text() {
    if (!text_) text_ = StripTags(line_);
    return *text_;
  }
  // ToHalfWidth of Text().
  const std::string& HalfWidthText() {
    if (!halfWidth_) halfWidth_ = ToHalfWidth(Text());
    return *halfWidth_;
  }
  // Text(), handed over: no rule reads it after this.
  std::string TakeText() {
    Text();
    std::string text = std::move(*text_);
    text_.reset();
    return text;
  }

 private:
  std::string_view line_;
  std::optional<std::string> text_;
  std::optional<std::string> halfWidth_;
};

// AfterColon(ToHalfAlnum(text)), converting no more of a long text than the value needs: what
// ToHalfAlnum has written of the start of a text stays as it is, but for a last byte that the
// text after it may pair with, and the value ends 100 bytes after the first ":".
std::string AfterColonOfHalfAlnum(std::string_view text) {
  for (std::size_t take = 4096; take < text.size(); take *= 8) {
    const std::string part = ToHalfAlnum(text.substr(0, take));
    const std::string_view settled = std::string_view(part).substr(0, part.empty() ? 0 : part.size() - 1);
    const std::size_t colon = settled.find(':');
    if (colon != npos && settled.size() - colon - 1 >= 100) return AfterColon(settled);
  }
  return AfterColon(ToHalfAlnum(text));
}

// ---- The line loop --------------------------------------------------------------------------

class PageReader {
 public:
  PageReader(std::string_view text, const ParseContext& context, BookRecord& book)
      : lines_(SplitLineViews(text)),
        context_(context),
        texts_(context.markers),
        coverEnd_("\" " + std::string(texts_.Text(kCoverWidthForm))),
        book_(book),
        authors_(book) {}

  // Runs the checks over every line but the last two; true when a title line was handled.
  bool Read() {
    if (lines_.size() < 3) return false;
    markers_.reserve(lines_.size());
    for (std::string_view line : lines_) markers_.push_back(texts_.In(line));
    const std::size_t examined = lines_.size() - 2;
    for (std::size_t i = 0; i < examined; ++i) {
      if (markers_[i] & Bit(kDescriptionMarker)) lastDescriptionMarker_ = i;
    }
    std::size_t i = 0;
    for (; i < examined && !stopped_; ++i) {
      if (context_.stop.StopRequested()) break;
      CheckLine(i);
    }
    // Stopped before the last description marker: the paragraphs since the last one read count.
    for (std::size_t k = descriptionMarkerRead_ == npos ? 0 : descriptionMarkerRead_ + 1; k < i; ++k) {
      if (lastDescriptionMarker_ != npos && k <= lastDescriptionMarker_ && (markers_[k] & Bit(kParagraphMarker))) {
        AddParagraph(StripTags(lines_[k]));
      }
    }
    BuildDescriptionBlock();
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
      if (book[kTitle].empty()) ParseTitleLine(next, false, book);  // the title on the line after the tag
    }
    if ((m & Bit(kLabelMarker)) && !cart_seen_) book[kLabel] = GetBetween(next, ">", "<");
    if (m & Bit(kAuthorMarker)) ReadAuthorBlock(i);
    if ((m & Bit(kPriceMarker)) && !cart_seen_)
      book[kPrice] = GetBetween(line, texts_.Text(kPriceMarker), "</span>");
    LineForms forms(line);
    if ((m & Bit(kDateMarker)) && !cart_seen_) ParseReleaseDate(AfterColon(forms.HalfWidthText()), book);
    if ((m & Bit(kPublisherMarker)) && !cart_seen_) ReadPublisher(next);
    if ((m & Bit(kSizeMarker)) && !cart_seen_) ReadSize(forms);
    if ((m & Bit(kCoverMarker)) && ContainsBytes(next, texts_.Text(kCoverWidthForm))) {
      book[kImageUrl] = GetBetween(next, texts_.Text(kCoverImageForm), coverEnd_);
    }
    // A description marker replaces the description whatever it holds, and only a paragraph
    // (by its length) looks at it before: the paragraphs up to the last description marker
    // (one on its own line comes before it) leave nothing.
    if ((m & Bit(kParagraphMarker)) && (lastDescriptionMarker_ == npos || i > lastDescriptionMarker_)) {
      AddParagraph(forms.TakeText());  // the last rule to read it
    }
    if (m & Bit(kDescriptionMarker)) {
      ReadDescriptionBlock(i + 1);
      descriptionMarkerRead_ = i;
    }
    if (m & Bit(kCartMarker)) cart_seen_ = true;  // from the next line on
  }

  // ---- The author block ----
  //
  // The block of an author marker runs from its line up to, not including, the line that closes
  // the overview, or to the last line of the page when none does, and every author marker inside
  // a block reads the rest of it again. Reading the whole rest again for each of N markers took
  // N^2 time; here each line is read once and only what can still change something is repeated:
  // - every stPrice02 line sets the price when read, so a block sets that of its last one;
  // - a name that stands in the assigned names for good is skipped by every later assignment;
  // - while Author1 or Author2 is empty, a credit with an empty name (only a reading) sets its
  //   reading, each one overwriting the one before, so of a block read again only the last such
  //   credit counts;
  // - once both are set, only a name not yet assigned for good (Trim took its blank end) can add
  //   to OtherAuthors, with a blank line for each empty name before it. Such names are kept and
  //   assigned again as the rule reads their lines; every time they either add to OtherAuthors,
  //   which the limit bounds, or turn out assigned for good.

  // A name a later reading of its line may still assign, and the empty names before it.
  struct OpenCredit {
    std::size_t emptyBefore = 0;
    Credit credit;
  };
  struct OpenLine {
    std::size_t line;
    std::vector<OpenCredit> credits;
  };

  // The lines from the first author marker of a block to the block's end.
  struct AuthorSegment {
    std::size_t end = 0;
    std::size_t priceLine = npos;  // the last stPrice02 line, and its price
    std::string price;
    std::size_t emptyLine = npos;  // the last credit line with an empty name, and that credit
    Credit empty;
    std::vector<OpenLine> open;  // in page order
  };

  void ReadAuthorBlock(std::size_t first) {
    if (first >= segment_.end) {
      ReadNewBlock(first);
    } else {
      ReadBlockAgain(first);
    }
  }

  // A line of a block as the rule cleans it: the price of a stPrice02 line, and whether it
  // is a credit line.
  struct BlockLine {
    bool priced = false;
    std::string price;
    bool credits = false;
  };
  BlockLine ReadBlockLine(std::string_view line) const {
    BlockLine b;
    std::string cleaned;
    std::string_view x = line;
    if (FindChar(line, "\t") != npos || FindChar(line, "\r\n") != npos || FindChar(line, "<br>") != npos) {
      cleaned = RemoveEach(line, {"\t", "\r\n", "<br>"});
      x = cleaned;
    }
    if (ContainsBytes(x, texts_.Text(kSecondPriceForm))) {
      b.priced = true;
      b.price = GetBetween(x, "<span>", "</span>");
      x = b.price;
    }
    b.credits = !ContainsBytes(x, texts_.Text(kDescriptionClass)) &&
                ContainsBytes(x, texts_.Text(kCreditLinkForm));
    return b;
  }

  void ReadNewBlock(std::size_t first) {
    segment_ = AuthorSegment{};
    std::size_t end = first;
    while (end < lines_.size() && !(markers_[end] & Bit(kAuthorBlockEnd))) ++end;
    segment_.end = end;
    for (std::size_t k = first; k < end; ++k) {
      if (context_.stop.StopRequested()) {  // a block can hold every line of the page
        stopped_ = true;
        break;
      }
      BlockLine b = ReadBlockLine(lines_[k]);
      if (b.priced) {
        segment_.priceLine = k;
        segment_.price = std::move(b.price);
      }
      if (b.credits && !authors_.Full()) ReadCreditLine(k);
    }
    if (segment_.priceLine != npos) book_[kPrice] = segment_.price;
  }

  // The credit text of a line, as the rule hands it to the credit parser.
  static std::string CreditText(std::string_view line) {
    std::string c = RemoveEach(line, {"\t", "\r\n", "<br>", " ", "（著）"_sj});
    return StripTags(ReplaceAll(c, ",", "／"_sj));
  }

  // One assignment of the credits of line `k`, as the rule makes it; notes its last empty name
  // and keeps the line when a later reading may still assign something.
  void ReadCreditLine(std::size_t k) {
    std::vector<OpenCredit> open;
    std::unordered_set<std::string> seen;  // a name again in one line is always skipped
    std::size_t empties = 0;
    const auto take = [&](const Credit& credit) {
      if (!authors_.Add(credit, AuthorSlots{})) return false;
      if (credit.name.empty()) {
        segment_.emptyLine = k;
        segment_.empty = credit;
        ++empties;
      } else if (!authors_.Holds(credit.name) && seen.insert(credit.name).second) {
        open.push_back(OpenCredit{empties, credit});
        empties = 0;
      }
      return true;
    };
    std::string text = CreditText(lines_[k]);
    authors_.Start();
    if (const auto known = recentCredits_.find(text); known != recentCredits_.end()) {
      for (const Credit& credit : known->second) {
        if (!take(credit)) break;
      }
    } else {
      // Credit lines repeat on a page (the same names, the links around them differing at
      // most), and their credits depend on nothing but this text.
      const bool remember = text.size() <= kRecentCreditsText;
      bool whole = true;
      std::vector<Credit> credits;
      ForEachAuthorCreditAndRole(text, [&](std::string&& item, std::string_view role) {
        Credit credit = ReadCredit(item, context_.authors);
        credit.role = role;
        if (remember) credits.push_back(credit);
        whole = take(credit);
        return whole;
      });
      if (remember && whole) {
        if (recentCredits_.size() >= kRecentCredits) recentCredits_.clear();
        recentCredits_.emplace(std::move(text), std::move(credits));
      }
    }
    authors_.Finish();
    if (!authors_.Full() && KeepOpen(open)) segment_.open.push_back(OpenLine{k, std::move(open)});
  }

  // Drops the names assigned for good since; true when one is left that a later reading may
  // still assign. Once Author1 and Author2 are set, a name that is all blank only adds to
  // OtherAuthors before a name that is not (Trim takes blank ends), and neither does an empty
  // name: those at the end go.
  bool KeepOpen(std::vector<OpenCredit>& credits) {
    std::size_t empties = 0;
    std::vector<OpenCredit> kept;
    for (OpenCredit& c : credits) {
      empties += c.emptyBefore;
      if (authors_.Holds(c.credit.name)) continue;
      c.emptyBefore = empties;
      empties = 0;
      kept.push_back(std::move(c));
    }
    const BookRecord& book = book_;
    if (!book[kAuthor1].empty() && !book[kAuthor2].empty()) {
      while (!kept.empty() && IsBlank(kept.back().credit.name)) kept.pop_back();
    }
    credits = std::move(kept);
    return !credits.empty();
  }

  static bool IsBlank(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
  }

  // The block from `first` read again, inside the segment already read.
  void ReadBlockAgain(std::size_t first) {
    BookRecord& book = book_;
    if (segment_.priceLine != npos && segment_.priceLine >= first) book[kPrice] = segment_.price;
    if (authors_.Full()) return;
    std::vector<OpenLine>& open = segment_.open;
    // No later marker reads the lines before this one.
    open.erase(open.begin(), std::find_if(open.begin(), open.end(), [first](const OpenLine& l) { return l.line >= first; }));
    if (book[kAuthor1].empty() || book[kAuthor2].empty()) {
      if (!open.empty()) {
        // A name still to assign changes which field an empty name sets: read as the rule does.
        ReadCreditLinesAgain(first);
      } else if (segment_.emptyLine != npos && segment_.emptyLine >= first) {
        authors_.Assign({segment_.empty}, AuthorSlots{});
      }
      return;
    }
    const Credit emptyName;
    for (OpenLine& line : open) {
      if (context_.stop.StopRequested()) {
        stopped_ = true;
        return;
      }
      authors_.Start();
      for (const OpenCredit& c : line.credits) {
        bool more = true;
        for (std::size_t e = 0; e < c.emptyBefore && more; ++e) more = authors_.Add(emptyName, AuthorSlots{});
        if (!more || !authors_.Add(c.credit, AuthorSlots{})) break;
      }
      authors_.Finish();
      if (authors_.Full() || !KeepOpen(line.credits)) line.credits.clear();
    }
    std::erase_if(open, [](const OpenLine& l) { return l.credits.empty(); });
  }

  // Every credit line of [first, end) read and assigned again, as the rule has it.
  void ReadCreditLinesAgain(std::size_t first) {
    segment_.open.clear();
    for (std::size_t k = first; k < segment_.end; ++k) {
      if (ReadBlockLine(lines_[k]).credits && !authors_.Full()) ReadCreditLine(k);
    }
  }

  void ReadPublisher(std::string_view line) {
    std::string x = StripTags(RemoveEach(line, {"\t", "\r\n"}));
    x = AfterColon(ReplaceAll(x, "："_sj, ":"));
    book_[kPublisher] = RemoveAll(x, " ");
  }

  // "size/pages", or only the pages when there is no "/".
  void ReadSize(LineForms& forms) {
    const std::string_view line = forms.Line();
    const bool plain = FindChar(line, "\t") == npos && FindChar(line, "\r\n") == npos;  // nothing to remove
    const std::string x = plain ? AfterColonOfHalfAlnum(forms.HalfWidthText())
                                : AfterColonOfHalfAlnum(ToHalfWidth(StripTags(RemoveEach(line, {"\t", "\r\n"}))));
    book_[kBookSize] = BeforeFirst(x, "/");
    book_[kPages] = RemoveEach(CutToCharacters(AfterFirst(x, "/"), 100), {"p", "ﾍﾟｰｼﾞ"_sj});
  }

  // A paragraph is kept only when it is longer than the whole description so far.
  void AddParagraph(std::string paragraph) {
    BuildDescriptionBlock();
    std::string& description = book_[kDescription];
    if (paragraph.size() <= description.size()) return;
    if (description.empty()) {
      description = std::move(paragraph.insert(0, "\r\n"));
    } else {
      description.append("\r\n").append(paragraph);
    }
  }

  // The block (up to ten lines) is built when a paragraph or the page's end looks at it.
  void ReadDescriptionBlock(std::size_t first) { descriptionBlock_ = first; }

  // Up to ten lines from the block's first, ending before a "pbNested" line or after the last
  // line.
  void BuildDescriptionBlock() {
    if (descriptionBlock_ == npos) return;
    const std::size_t first = descriptionBlock_;
    descriptionBlock_ = npos;
    std::string x;
    const std::size_t end = std::min(first + 10, lines_.size());
    for (std::size_t k = first; k < end && !(markers_[k] & Bit(kDescriptionBlockEnd)); ++k) x.append(lines_[k]);
    x = RemoveEach(x, {"\t", "\r\n"});
    x = ReplaceAllIgnoreCase(x, "<br>", "\r\n");
    x = ReplaceAllIgnoreCase(x, "</td>", "\r\n");
    x = RemoveAll(StripTags(x), " ");
    static constexpr Replacement kDescriptionSpaces[] = {{"　"_sj, " "}, {"\r\n\r\n", "\r\n"}};
    book_[kDescription] = ReplaceEach(std::move(x), kDescriptionSpaces);
  }

  const std::vector<std::string_view> lines_;
  const ParseContext& context_;
  const StoreMarkers& texts_;  // the store's texts
  const std::string coverEnd_;      // what ends the cover's address
  BookRecord& book_;
  std::vector<MarkerSet> markers_;
  bool title_seen_ = false;
  bool cart_seen_ = false;
  bool stopped_ = false;
  std::size_t descriptionBlock_ = npos;       // the first line of a block not built yet
  std::size_t lastDescriptionMarker_ = npos;  // the last examined line with the marker
  std::size_t descriptionMarkerRead_ = npos;  // the last one read so far
  AuthorSegment segment_;
  AuthorAssignment authors_;  // assigns into book_
  static constexpr std::size_t kRecentCredits = 4096;
  static constexpr std::size_t kRecentCreditsText = 1024;
  std::unordered_map<std::string, std::vector<Credit>> recentCredits_;
};

}  // namespace

platform::StatusOr<bool> ParseProductPage(const std::string& pagePath, const ParseContext& context,
                                          BookRecord& book) {
  if (!platform::FileExists(pagePath)) return false;
  platform::StatusOr<std::string> text = LoadPageText(pagePath);
  if (!text.ok()) return text.status();
  if (!PageReader(DecodeEntities(std::move(text.value())), context, book).Read()) return false;
  static constexpr Replacement kWideSpace[] = {{"　"_sj, " "}};
  book[kDescription] = Trim(ReplaceEach(std::move(book[kDescription]), kWideSpace));
  if (platform::FileExists(pagePath + std::string(kPrivateModeSuffix))) ApplyPrivateMode(book);
  return true;
}

platform::StatusOr<std::vector<MarkerSet>> MarkersByLine(const std::string& pagePath, const StoreMarkers& markers) {
  std::vector<MarkerSet> found;
  if (!platform::FileExists(pagePath)) return found;
  platform::StatusOr<std::string> text = LoadPageText(pagePath);
  if (!text.ok()) return text.status();
  const std::string decoded = DecodeEntities(std::move(text.value()));
  for (std::string_view line : SplitLineViews(decoded)) found.push_back(markers.In(line));
  return found;
}

void ApplyPrivateMode(BookRecord& book) {
  // The size text reaches here in half-width form, so the word "comic" goes in both widths.
  book[kBookSize] = RemoveAll(RemoveAll(ReplaceAll(book[kBookSize], "文庫"_sj, "A6"), "コミック"_sj), "ｺﾐｯｸ"_sj);
  book[kPrivateField17].clear();
  book[kPrivateField18].clear();
  book[kPageUrl].clear();
}

}  // namespace tarvo
