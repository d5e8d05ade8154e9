// Every text the plug-in looks for about the store, in one table: the search path, the search
// page's result marker and link form, the product page's markers (the texts whose presence on a
// line makes the page parser read that line, or the next, into the record) and the forms the
// parser reads values between. Each has a key, the name a `[Markers]` override in tarvo.ini uses,
// and a default, today's store's bytes (Shift-JIS).
//
// The search step and the parser find their texts only through a StoreMarkers, and `mardel doctor`
// reports on the same one, so what the parser looks for and what the store check checks cannot
// drift apart. Without overrides every text is its default, byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/result_columns.h"
#include "sjis/literal.h"

namespace tarvo {

// Field numbers of the record that store texts feed.
enum PageField : int {
  kTitleField = columns::kTitle,
  kSubtitleField = columns::kSubtitle,
  kVolumeField = columns::kVolume,
  kAuthor1Field = columns::kAuthor1,
  kAuthor2Field = columns::kAuthor2,
  kOtherAuthorsField = columns::kOtherAuthors,
  kPublisherField = columns::kPublisher,
  kLabelField = columns::kLabel,
  kBookSizeField = columns::kBookSize,
  kPriceField = columns::kPrice,
  kPubYearField = columns::kPubYear,
  kPubMonthField = columns::kPubMonth,
  kPubDayField = columns::kPubDay,
  kPagesField = columns::kPages,
  kDescriptionField = columns::kDescription,
  kImageUrlField = columns::kImageUrl,
};

// A short list of record fields, usable in constant tables.
class FieldList {
 public:
  constexpr FieldList(std::initializer_list<PageField> fields) {
    for (PageField f : fields) fields_[size_++] = f;
  }
  constexpr const PageField* begin() const { return fields_.data(); }
  constexpr const PageField* end() const { return fields_.data() + size_; }
  constexpr std::size_t size() const { return size_; }

 private:
  std::array<PageField, 16> fields_{};
  std::size_t size_ = 0;
};

struct PageMarker {
  std::string_view key;   // its key in tarvo.ini's [Markers]
  std::string_view name;  // how reports call it
  std::string_view text;  // the default: the bytes a line must contain (Shift-JIS)
  // The fields that depend on the text: those it fills; for the end of a block, those the
  // block fills (without the end the block runs on); for the cart, the fields that the
  // entries of other products after it would otherwise overwrite.
  FieldList fields;
};

// Positions in kPageMarkers. The product page's line markers come first: a line's markers are a
// MarkerSet with bit 1 << position. The texts after kMarkerCount are looked for otherwise.
enum MarkerIndex : unsigned {
  kTitleMarker,
  kLabelMarker,
  kAuthorMarker,
  kPriceMarker,
  kDateMarker,
  kPublisherMarker,
  kSizeMarker,
  kCoverMarker,
  kParagraphMarker,
  kDescriptionMarker,
  kCartMarker,
  kAuthorBlockEnd,
  kDescriptionBlockEnd,
  kMarkerCount,  // the line markers
  kSearchPath = kMarkerCount,
  kSearchResultMarker,
  kProductLinkForm,
  kSecondPriceForm,
  kCoverImageForm,
  kCoverWidthForm,
  kDescriptionClass,
  kCreditLinkForm,
  kStoreTextCount,
};

using MarkerSet = std::uint16_t;
constexpr MarkerSet Bit(MarkerIndex k) { return static_cast<MarkerSet>(1u << k); }

// The search path's place for the ISBN-13.
inline constexpr std::string_view kIsbnPlaceholder = "{isbn13}";

inline constexpr PageMarker kPageMarkers[] = {
    {"Title", "title", "<h1 class=\"stTitle\">", {kTitleField, kSubtitleField, kVolumeField}},
    {"Label", "label", "レーベル"_sj, {kLabelField}},
    {"AuthorBlock", "author block", "<p class=\"stAuthor\"><span>",
     {kAuthor1Field, kAuthor2Field, kOtherAuthorsField, kPriceField}},
    {"Price", "price", "<span class=\"stPrice\">", {kPriceField}},
    {"Date", "date", "発売日"_sj, {kPubYearField, kPubMonthField, kPubDayField}},
    {"Publisher", "publisher", "出版社："_sj, {kPublisherField}},
    {"Size", "size", "サイズ"_sj, {kBookSizeField, kPagesField}},
    {"Cover", "cover", "image/webp", {kImageUrlField}},
    {"Paragraph", "paragraph", "<p class=\"stText\">", {kDescriptionField}},
    {"Description", "description", "商品説明"_sj, {kDescriptionField}},
    {"Cart",
     "cart",
     "dy_put_cart",
     {kLabelField, kPriceField, kPubYearField, kPubMonthField, kPubDayField, kPublisherField, kBookSizeField,
      kPagesField}},
    {"AuthorBlockEnd", "author block end", "<!-- .stOverview--></div>",
     {kAuthor1Field, kAuthor2Field, kOtherAuthorsField, kPriceField}},
    {"DescriptionEnd", "description end", "pbNested", {kDescriptionField}},
    // The search step: the path after the base URL, the line that opens the search result, and
    // the form the product link (two lines below it) begins with, up to the next '"'.
    {"SearchPath", "search path", "/netstore/search_10{isbn13}.html?srchf=1&tbty=1",
     {kTitleField, kAuthor1Field, kPublisherField, kPriceField, kImageUrlField, kDescriptionField}},
    {"SearchResult", "search result", "<div class=\"stContents\">",
     {kTitleField, kAuthor1Field, kPublisherField, kPriceField, kImageUrlField, kDescriptionField}},
    {"ProductLink", "product link", "<a href=\"",
     {kTitleField, kAuthor1Field, kPublisherField, kPriceField, kImageUrlField, kDescriptionField}},
    // Read inside what the line markers find: the author block's second price form, the cover's
    // image (the line after the cover marker holds both forms; the address stands between the
    // image form and '"', a space and the width form), the class that makes a block line
    // description rather than credits, and the form of a credit's link.
    {"SecondPrice", "second price", "stPrice02", {kPriceField}},
    {"CoverImage", "cover image", "<img src=\"", {kImageUrlField}},
    {"CoverWidth", "cover width", "width", {kImageUrlField}},
    {"DescriptionClass", "description class", "stText", {kAuthor1Field, kAuthor2Field, kOtherAuthorsField}},
    {"CreditLink", "credit link", "<a href=\"", {kAuthor1Field, kAuthor2Field, kOtherAuthorsField}},
};
static_assert(std::size(kPageMarkers) == kStoreTextCount && kMarkerCount <= 16);

// The longest text an override may give.
inline constexpr std::size_t kMaxMarkerBytes = 200;

// The store texts in effect: each default or its override, with the tables that find the line
// markers in one pass over a line.
class StoreMarkers {
 public:
  StoreMarkers();  // every default
  // REQUIRES: `text` passes MarkerProblem(k, text).
  void Set(MarkerIndex k, std::string text);

  std::string_view Text(MarkerIndex k) const { return texts_[k]; }
  // The line markers that `line` contains (a byte search for each), found in one pass over it.
  MarkerSet In(std::string_view line) const;

 private:
  void Index();
  std::array<std::string, kStoreTextCount> texts_;
  MarkerSet singleByte_ = 0;  // line markers of one byte
  std::array<MarkerSet, 256> firstByte_{};
  std::array<MarkerSet, 256> secondByte_{};
};

// The markers with every default, built once.
const StoreMarkers& DefaultStoreMarkers();

// The line markers that `line` contains under the defaults.
inline MarkerSet MarkersIn(std::string_view line) { return DefaultStoreMarkers().In(line); }

// The position of the text with `key` (ASCII case ignored, as tarvo.ini's keys are); kStoreTextCount
// when no text has it.
MarkerIndex MarkerWithKey(std::string_view key);

// Why `text` cannot replace text `k`: "empty", "longer than 200 bytes", "holds a line break (CR
// or LF)", or for the search path "not a path on the store: ..." (it must begin with a single "/"
// and hold no "@", "://" or control character) and "needs exactly one {isbn13}"; empty when it can.
std::string MarkerProblem(MarkerIndex k, std::string_view text);

// The store texts with a set of overrides applied, where each came from, and the overrides that
// were refused (each kept its default).
struct MarkerSettings {
  StoreMarkers markers;
  std::array<std::string, kStoreTextCount> sources;  // the override's file; empty: the default
  // One message per refused override (Shift-JIS), naming the file, the key and why.
  std::vector<std::string> problems;
};

// Applies `overrides` (key, Shift-JIS text, in file order) found in `source`. An unknown key or a
// text MarkerProblem refuses is a problem and changes nothing; a key given twice takes the first.
MarkerSettings ApplyMarkerOverrides(const std::vector<std::pair<std::string, std::string>>& overrides,
                                    const std::string& source);

// The [Markers] section of the settings file at `iniPath` applied as above. No file or no section:
// every default. A file that cannot be read is one problem, and every default.
MarkerSettings ReadMarkerSettings(const std::string& iniPath);

}  // namespace tarvo
