// The markers of the store's product page: the texts whose presence on a line makes the page
// parser read that line (or the next) into the record, and the record fields that depend on each.
//
// The parser finds its markers only through this table, and `mardel doctor` reports on the same
// table, so what the parser looks for and what the store check checks cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "sjis/literal.h"

namespace tarvo {

// Field numbers of the record (BookRecord::Field) that page markers feed.
enum PageField : int {
  kTitleField = 1,
  kSubtitleField = 3,
  kVolumeField = 4,
  kAuthor1Field = 5,
  kAuthor2Field = 7,
  kOtherAuthorsField = 9,
  kPublisherField = 12,
  kLabelField = 13,
  kBookSizeField = 15,
  kPriceField = 20,
  kPubYearField = 24,
  kPubMonthField = 25,
  kPubDayField = 26,
  kPagesField = 34,
  kDescriptionField = 35,
  kImageUrlField = 36,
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
  std::array<PageField, 8> fields_{};
  std::size_t size_ = 0;
};

struct PageMarker {
  std::string_view name;  // how reports call it
  std::string_view text;  // the bytes a line must contain (Shift-JIS)
  // The fields that depend on the marker: those it fills; for the end of a block, those the
  // block fills (without the end the block runs on); for the cart, the fields that the
  // entries of other products after it would otherwise overwrite.
  FieldList fields;
};

// Positions in kPageMarkers. A line's markers are a MarkerSet with bit 1 << position.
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
  kMarkerCount,
};

using MarkerSet = std::uint16_t;
constexpr MarkerSet Bit(MarkerIndex k) { return static_cast<MarkerSet>(1u << k); }

inline constexpr PageMarker kPageMarkers[] = {
    {"title", "<h1 class=\"stTitle\">", {kTitleField, kSubtitleField, kVolumeField}},
    {"label", "レーベル"_sj, {kLabelField}},
    {"author block", "<p class=\"stAuthor\"><span>", {kAuthor1Field, kAuthor2Field, kOtherAuthorsField, kPriceField}},
    {"price", "<span class=\"stPrice\">", {kPriceField}},
    {"date", "発売日"_sj, {kPubYearField, kPubMonthField, kPubDayField}},
    {"publisher", "出版社："_sj, {kPublisherField}},
    {"size", "サイズ"_sj, {kBookSizeField, kPagesField}},
    {"cover", "image/webp", {kImageUrlField}},
    {"paragraph", "<p class=\"stText\">", {kDescriptionField}},
    {"description", "商品説明"_sj, {kDescriptionField}},
    {"cart",
     "dy_put_cart",
     {kLabelField, kPriceField, kPubYearField, kPubMonthField, kPubDayField, kPublisherField, kBookSizeField,
      kPagesField}},
    {"author block end", "<!-- .stOverview--></div>", {kAuthor1Field, kAuthor2Field, kOtherAuthorsField, kPriceField}},
    {"description end", "pbNested", {kDescriptionField}},
};
static_assert(std::size(kPageMarkers) == kMarkerCount && kMarkerCount <= 16);

// The markers that `line` contains (a byte search for each), found in one pass over it.
MarkerSet MarkersIn(std::string_view line);

}  // namespace tarvo
