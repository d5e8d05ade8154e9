#include "page/product_page.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "normalise/authors.h"
#include "normalise/credits.h"
#include "normalise/release_date.h"
#include "page/charset.h"
#include "page/markup.h"
#include "page/sjis_literal.h"
#include "page/text.h"
#include "page/title_line.h"
#include "platform/platform.h"
#include "plugin/wait.h"
#include "record/book_record.h"

namespace tarvo {

// The stop flag lives here, with its first reader below the driver, so that the page library
// links on its own; the wait window sets it and the driver reads it too.
std::atomic<bool> StopFlag{false};

namespace {

// ---- Loading --------------------------------------------------------------------------------

// The text of a line list ends at its first NUL byte.
std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == npos ? text : text.substr(0, nul);
}

// Calls `emit` with each line of `text`, split at CR LF, lone CR and lone LF; a line end at the
// very end adds no empty line.
template <class Emit>
void ForEachLine(std::string_view text, Emit&& emit) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == npos ? text.size() : lf;
    // Lone CRs before `end` end lines too; a CR right before the LF belongs to it.
    for (std::size_t cr = text.substr(start, end - start).find('\r'); cr != npos;
         cr = text.substr(start, end - start).find('\r')) {
      cr += start;
      if (lf != npos && cr + 1 == end) break;
      emit(text.substr(start, cr - start));
      start = cr + 1;
    }
    if (lf == npos) {
      if (start < end) emit(text.substr(start));
      return;
    }
    const bool crlf = end > start && text[end - 1] == '\r';
    emit(text.substr(start, end - start - (crlf ? 1 : 0)));
    start = lf + 1;
  }
}

// The text of the page's line list: the file's text up to its first NUL, each line followed by
// CR LF. The UTF-8 decoder sees exactly this text, so a sequence cut short by a line end takes
// the CR as its continuation byte.
std::string PageListText(std::string_view raw) {
  const std::string_view text = UpToNul(raw);
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  ForEachLine(text, [&out](std::string_view line) { out.append(line).append("\r\n"); });
  return out;
}

struct Replacement {
  std::string_view from;
  std::string_view to;
};

// Decoded over the whole page, one after the other. "&amp;" goes first, so "&amp;lt;" ends as "<".
constexpr Replacement kEntities[] = {
    {"&amp;", "&"},
    {"&quot;", "”"_sj},
    {"&lt;", "<"},
    {"&gt;", ">"},
};

// The page as Shift-JIS text: converted as a whole, cut at a NUL the conversion produced, and
// with its entities decoded. None of this creates or removes a line end.
std::string LoadPage(const std::string& path) {
  std::string text = Utf8ToSjis(PageListText(platform::ReadWholeFile(path)));
  text.resize(UpToNul(text).size());
  for (const Replacement& r : kEntities) {
    if (ContainsBytes(text, r.from)) text = ReplaceAll(text, r.from, r.to);
  }
  return text;
}

// The lines of `text` as views into it.
std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 48 + 1);
  ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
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
static_assert(std::all_of(std::begin(kMarkers), std::end(kMarkers), [](std::string_view m) { return m.size() >= 2; }));

// For each byte value, the markers whose byte `at` (0 or 1) it is.
constexpr std::array<std::uint16_t, 256> MakeByteTable(std::size_t at) {
  std::array<std::uint16_t, 256> table{};
  for (std::size_t k = 0; k < std::size(kMarkers); ++k) {
    table[static_cast<unsigned char>(kMarkers[k][at])] |= static_cast<std::uint16_t>(1u << k);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kFirstByte = MakeByteTable(0);
constexpr std::array<std::uint16_t, 256> kSecondByte = MakeByteTable(1);

// The markers that `line` contains (byte search), found in one pass over it: a pair of bytes
// that begins no marker costs two table look-ups (a line of "<", or of the lead byte that
// several markers share, stops nowhere).
std::uint16_t MarkersIn(std::string_view line) {
  std::uint16_t found = 0;
  const char* s = line.data();
  const std::size_t n = line.size();
  for (std::size_t p = 0; p + 1 < n; ++p) {  // every marker has two bytes or more
    for (unsigned candidates = kFirstByte[static_cast<unsigned char>(s[p])] &
                               kSecondByte[static_cast<unsigned char>(s[p + 1])] & ~found;
         candidates != 0; candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const std::string_view m = kMarkers[k];
      if (n - p >= m.size() && std::memcmp(s + p, m.data(), m.size()) == 0) {
        found = static_cast<std::uint16_t>(found | (1u << k));
      }
    }
  }
  return found;
}

// ---- Cleaning -------------------------------------------------------------------------------

std::string RemoveEach(std::string_view text, std::initializer_list<std::string_view> patterns) {
  std::string out(text);
  for (std::string_view p : patterns) ReplaceAllIn(out, p, {});
  return out;
}

// The bytes after the first ":" (all of the text without one), at most 100 of them, cut at a
// whole character: half a character would swallow the comma after its column in the result line.
std::string AfterColon(std::string_view text) {
  const std::size_t colon = FindBytes(text, ":");
  return CutToCharacters(colon == npos ? text : text.substr(colon + 1), 100);
}

// ---- The line loop --------------------------------------------------------------------------

class PageReader {
 public:
  explicit PageReader(std::string_view text) : lines_(SplitLineViews(text)) {}

  // Runs the checks over every line but the last two; true when a title line was handled.
  bool Read() {
    if (lines_.size() < 3) return false;
    markers_.reserve(lines_.size());
    for (std::string_view line : lines_) markers_.push_back(MarkersIn(line));
    const std::size_t examined = lines_.size() - 2;
    for (std::size_t i = 0; i < examined; ++i) {
      if (markers_[i] & kDescriptionMarker) lastDescriptionMarker_ = i;
    }
    std::size_t i = 0;
    for (; i < examined && !stopped_; ++i) {
      if (StopFlag.load()) break;
      CheckLine(i);
    }
    // Stopped before the last description marker: the paragraphs since the last one read count.
    for (std::size_t k = descriptionMarkerRead_ == npos ? 0 : descriptionMarkerRead_ + 1; k < i; ++k) {
      if (lastDescriptionMarker_ != npos && k <= lastDescriptionMarker_ && (markers_[k] & kParagraphMarker)) {
        AddParagraph(StripTags(lines_[k]));
      }
    }
    BuildDescriptionBlock();
    return title_seen_;
  }

 private:
  void CheckLine(std::size_t i) {
    const std::uint16_t m = markers_[i];
    if (m == 0) return;
    TBase& book = BookRecord;
    const std::string_view line = lines_[i];
    const std::string_view next = lines_[i + 1];
    if (m & kTitleMarker) {
      ParseTitleLine(line, true);
      title_seen_ = true;
      if (book.Title.empty()) ParseTitleLine(next, false);  // the title on the line after the tag
    }
    if ((m & kLabelMarker) && !cart_seen_) book.Label = GetBetween(next, ">", "<");
    if (m & kAuthorMarker) ReadAuthorBlock(i);
    if ((m & kPriceMarker) && !cart_seen_)
      book.Price = GetBetween(line, "<span class=\"stPrice\">", "</span>");
    if ((m & kDateMarker) && !cart_seen_) ParseReleaseDate(AfterColon(ToHalfWidth(StripTags(line))));
    if ((m & kPublisherMarker) && !cart_seen_) ReadPublisher(next);
    if ((m & kSizeMarker) && !cart_seen_) ReadSize(line);
    if ((m & kCoverMarker) && ContainsBytes(next, "width")) {
      book.ImageURL = GetBetween(next, "<img src=\"", "\" width");
    }
    // A description marker replaces the description whatever it holds, and only a paragraph
    // (by its length) looks at it before: the paragraphs up to the last description marker
    // (one on its own line comes before it) leave nothing.
    if ((m & kParagraphMarker) && (lastDescriptionMarker_ == npos || i > lastDescriptionMarker_)) {
      AddParagraph(StripTags(line));
    }
    if (m & kDescriptionMarker) {
      ReadDescriptionBlock(i + 1);
      descriptionMarkerRead_ = i;
    }
    if (m & kCartMarker) cart_seen_ = true;  // from the next line on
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
  static BlockLine ReadBlockLine(std::string_view line) {
    BlockLine b;
    std::string cleaned;
    std::string_view x = line;
    if (FindChar(line, "\t") != npos || FindChar(line, "\r\n") != npos || FindChar(line, "<br>") != npos) {
      cleaned = RemoveEach(line, {"\t", "\r\n", "<br>"});
      x = cleaned;
    }
    if (ContainsBytes(x, "stPrice02")) {
      b.priced = true;
      b.price = GetBetween(x, "<span>", "</span>");
      x = b.price;
    }
    b.credits = !ContainsBytes(x, "stText") && ContainsBytes(x, "<a href=\"");
    return b;
  }

  void ReadNewBlock(std::size_t first) {
    segment_ = AuthorSegment{};
    std::size_t end = first;
    while (end < lines_.size() && !(markers_[end] & kAuthorBlockEnd)) ++end;
    segment_.end = end;
    for (std::size_t k = first; k < end; ++k) {
      if (StopFlag.load()) {  // a block can hold every line of the page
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
    if (segment_.priceLine != npos) BookRecord.Price = segment_.price;
  }

  // The credit text of a line, as the rule hands it to the credit parser.
  static std::string CreditText(std::string_view line) {
    std::string c = RemoveEach(line, {"\t", "\r\n", "<br>", " ", "（著）"_sj});
    ReplaceAllIn(c, ",", "／"_sj);
    return StripTags(c);
  }

  // One assignment of the credits of line `k`, as the rule makes it; notes its last empty name
  // and keeps the line when a later reading may still assign something.
  void ReadCreditLine(std::size_t k) {
    std::vector<OpenCredit> open;
    std::unordered_set<std::string> seen;  // a name again in one line is always skipped
    std::size_t empties = 0;
    const auto take = [&](const Credit& credit) {
      if (!authors_.Add(credit, true, true, true, "")) return false;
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
      ForEachAuthorCredit(text, [&](std::string&& item) {
        Credit credit = ReadCredit(item);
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
    const TBase& book = BookRecord;
    if (!book.Author1.empty() && !book.Author2.empty()) {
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
    TBase& book = BookRecord;
    if (segment_.priceLine != npos && segment_.priceLine >= first) book.Price = segment_.price;
    if (authors_.Full()) return;
    std::vector<OpenLine>& open = segment_.open;
    // No later marker reads the lines before this one.
    open.erase(open.begin(), std::find_if(open.begin(), open.end(), [first](const OpenLine& l) { return l.line >= first; }));
    if (book.Author1.empty() || book.Author2.empty()) {
      if (!open.empty()) {
        // A name still to assign changes which field an empty name sets: read as the rule does.
        ReadCreditLinesAgain(first);
      } else if (segment_.emptyLine != npos && segment_.emptyLine >= first) {
        authors_.Assign({segment_.empty}, true, true, true, "");
      }
      return;
    }
    const Credit emptyName;
    for (OpenLine& line : open) {
      if (StopFlag.load()) {
        stopped_ = true;
        return;
      }
      authors_.Start();
      for (const OpenCredit& c : line.credits) {
        bool more = true;
        for (std::size_t e = 0; e < c.emptyBefore && more; ++e) more = authors_.Add(emptyName, true, true, true, "");
        if (!more || !authors_.Add(c.credit, true, true, true, "")) break;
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

  static void ReadPublisher(std::string_view line) {
    std::string x = StripTags(RemoveEach(line, {"\t", "\r\n"}));
    x = AfterColon(ReplaceAll(x, "："_sj, ":"));
    BookRecord.Publisher = RemoveAll(x, " ");
  }

  // "size/pages", or only the pages when there is no "/".
  static void ReadSize(std::string_view line) {
    const std::string x = AfterColon(ToHalfAlnum(ToHalfWidth(StripTags(RemoveEach(line, {"\t", "\r\n"})))));
    TBase& book = BookRecord;
    book.BookSize = BeforeFirst(x, "/");
    book.Pages = RemoveEach(CutToCharacters(AfterFirst(x, "/"), 100), {"p", "ﾍﾟｰｼﾞ"_sj});
  }

  // A paragraph is kept only when it is longer than the whole description so far.
  void AddParagraph(const std::string& paragraph) {
    BuildDescriptionBlock();
    std::string& description = BookRecord.Description;
    if (paragraph.size() > description.size()) description.append("\r\n").append(paragraph);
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
    for (std::size_t k = first; k < end && !(markers_[k] & kDescriptionBlockEnd); ++k) x.append(lines_[k]);
    x = RemoveEach(x, {"\t", "\r\n"});
    x = ReplaceAllIgnoreCase(x, "<br>", "\r\n");
    x = ReplaceAllIgnoreCase(x, "</td>", "\r\n");
    x = RemoveAll(StripTags(x), " ");
    ReplaceAllIn(x, "　"_sj, " ");
    ReplaceAllIn(x, "\r\n\r\n", "\r\n");
    BookRecord.Description = std::move(x);
  }

  const std::vector<std::string_view> lines_;
  std::vector<std::uint16_t> markers_;
  bool title_seen_ = false;
  bool cart_seen_ = false;
  bool stopped_ = false;
  std::size_t descriptionBlock_ = npos;       // the first line of a block not built yet
  std::size_t lastDescriptionMarker_ = npos;  // the last examined line with the marker
  std::size_t descriptionMarkerRead_ = npos;  // the last one read so far
  AuthorSegment segment_;
  AuthorAssignment authors_;
  static constexpr std::size_t kRecentCredits = 4096;
  static constexpr std::size_t kRecentCreditsText = 1024;
  std::unordered_map<std::string, std::vector<Credit>> recentCredits_;
};

// AuthorList belongs to one page: empty when the parse starts, released however it ends.
class AuthorListScope {
 public:
  AuthorListScope() { Release(); }
  ~AuthorListScope() { Release(); }
  AuthorListScope(const AuthorListScope&) = delete;
  AuthorListScope& operator=(const AuthorListScope&) = delete;

 private:
  static void Release() { CreditList().swap(AuthorList); }
};

}  // namespace

bool ParseProductPage(const std::string& pagePath) {
  const AuthorListScope credits;
  if (!platform::FileExists(pagePath)) return false;
  const std::string text = LoadPage(pagePath);
  if (!PageReader(text).Read()) return false;
  TBase& book = BookRecord;
  book.Description = Trim(ReplaceAll(book.Description, "　"_sj, " "));
  ApplyPrivateMode(pagePath + ".pembra_private", "", "");
  return true;
}

bool ApplyPrivateMode(const std::string& markerPath, std::string_view value17, std::string_view value18) {
  if (!platform::FileExists(markerPath)) return true;
  TBase& book = BookRecord;
  // The size text reaches here in half-width form, so the word "comic" goes in both widths.
  book.BookSize = RemoveAll(RemoveAll(ReplaceAll(book.BookSize, "文庫"_sj, "A6"), "コミック"_sj), "ｺﾐｯｸ"_sj);
  book.Field17 = std::string(value17);
  book.Field18 = std::string(value18);
  book.PageURL.clear();
  return true;
}

}  // namespace tarvo
