/*
 * Builds the catalogue request URL for one ISBN and reads the RSS answer into records.
 * ReadCatalogueAnswer runs the XML parser over an AnswerReader. The reader counts element depth to
 * find rss, channel and item, and opens a record at each item. It gathers the text of each field
 * child and stores it through Keep. At the item's end, EndItem pairs readings with creators and
 * fills the title and link fallbacks. Records are returned only when the parse succeeded and a
 * channel was seen.
 */
#include "library/catalogue.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xml.h"
#include "sjis/text.h"
#include "text/charset.h"

namespace tarvo {

std::string CatalogueRequestUrl(std::string_view base, std::string_view isbn) {
  std::string url(base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/api/opensearch?isbn=" + std::string(isbn) + "&dpid=iss-ndl-opac&cnt=" +
         std::to_string(kLibraryRecordsPerAnswer);
}

namespace {

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kDcTerms = "http://purl.org/dc/terms/";
constexpr std::string_view kDcNdl = "http://ndl.go.jp/dcndl/terms/";
constexpr std::string_view kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// The elements of an item that a record keeps.
enum class Field {
  kNone,
  kItemTitle,  // title (RSS): the record's title where the item has no dc:title
  kLink,
  kGuid,
  kStatement,
  kTitle,
  kTitleReading,
  kVolume,
  kCreator,
  kCreatorReading,
  kSeriesTitle,
  kPublisher,
  kIssued,
  kPrice,
  kExtent,
  kIsbn,
};

struct FieldName {
  std::string_view uri;
  std::string_view local;
  Field field;
};

// RSS's own elements have no namespace, so their uri is empty. A match needs both uri and local
// name, so dc:title and the item's plain title map to different fields.
constexpr FieldName kFields[] = {
    {"", "title", Field::kItemTitle},
    {"", "link", Field::kLink},
    {"", "guid", Field::kGuid},
    {"", "author", Field::kStatement},
    {kDublinCore, "title", Field::kTitle},
    {kDcNdl, "titleTranscription", Field::kTitleReading},
    {kDcNdl, "volume", Field::kVolume},
    {kDublinCore, "creator", Field::kCreator},
    {kDcNdl, "creatorTranscription", Field::kCreatorReading},
    {kDcNdl, "seriesTitle", Field::kSeriesTitle},
    {kDublinCore, "publisher", Field::kPublisher},
    {kDcTerms, "issued", Field::kIssued},
    {kDcNdl, "price", Field::kPrice},
    {kDublinCore, "extent", Field::kExtent},
};

// Only the first xsi:type attribute decides. A dc:identifier with another type, or with none, is
// not an ISBN, and since kFields holds no identifier it becomes kNone.
bool IsIsbnIdentifier(std::string_view uri, std::string_view local,
                      std::span<const platform::XmlAttribute> attributes) {
  if (uri != kDublinCore || local != "identifier") return false;
  for (const platform::XmlAttribute& a : attributes) {
    if (a.uri == kSchemaInstance && a.local == "type") return a.value.ends_with(":ISBN");
  }
  return false;
}

Field FieldOf(std::string_view uri, std::string_view local, std::span<const platform::XmlAttribute> attributes) {
  // This test comes before the table because identifier has no entry there, and it needs the
  // attributes as well as the name.
  if (IsIsbnIdentifier(uri, local, attributes)) return Field::kIsbn;
  for (const FieldName& f : kFields) {
    if (f.uri == uri && f.local == local) return f.field;
  }
  return Field::kNone;
}

// A single-valued field keeps its first non-empty text.
void KeepFirst(std::string& field, std::string&& text) {
  if (field.empty()) field = std::move(text);
}

// Reads rss/channel/item: the depth of each level is known, so only the item's own children are
// fields, and their text (with that of anything inside them) is gathered until they end.
class AnswerReader : public platform::XmlVisitor {
 public:
  void StartElement(std::string_view uri, std::string_view local,
                    std::span<const platform::XmlAttribute> attributes) override {
    // Every open element is counted, including those nested inside a field, so field_ stays set
    // and their text reaches text_. EndElement decrements only after its checks, so there the
    // depth is that of the element ending.
    ++depth_;
    if (depth_ == 1) {
      inRss_ = uri.empty() && local == "rss";
    } else if (depth_ == 2) {
      inChannel_ = inRss_ && uri.empty() && local == "channel";
      sawChannel_ = sawChannel_ || inChannel_;
    } else if (depth_ == 3) {
      inItem_ = inChannel_ && uri.empty() && local == "item";
      // Keep and EndItem use records_.back(), which relies on this push. It always comes first,
      // because depth-4 fields are read only while inItem_ is set.
      if (inItem_) records_.emplace_back();
    } else if (depth_ == 4 && inItem_) {
      field_ = FieldOf(uri, local, attributes);
      text_.clear();
    }
  }

  void Text(std::string_view utf8) override {
    if (field_ != Field::kNone) text_ += utf8;
  }

  void EndElement(std::string_view, std::string_view) override {
    if (depth_ == 4 && field_ != Field::kNone) {
      // The text is converted to Shift-JIS and then trimmed. Keep decides whether it is kept or
      // dropped.
      Keep(field_, Trim(Utf8ToSjis(text_)));
      field_ = Field::kNone;
    } else if (depth_ == 3 && inItem_) {
      EndItem();
      inItem_ = false;
    }
    --depth_;
  }

  bool SawChannel() const { return sawChannel_; }
  std::vector<CatalogueRecord> TakeRecords() { return std::move(records_); }

 private:
  void Keep(Field field, std::string&& text) {
    CatalogueRecord& r = records_.back();
    switch (field) {
      case Field::kNone: break;
      case Field::kItemTitle: KeepFirst(itemTitle_, std::move(text)); break;
      case Field::kLink: KeepFirst(r.link, std::move(text)); break;
      case Field::kGuid: KeepFirst(guid_, std::move(text)); break;
      case Field::kStatement: KeepFirst(r.statement, std::move(text)); break;
      case Field::kTitle: KeepFirst(r.title, std::move(text)); break;
      case Field::kTitleReading: KeepFirst(r.titleReading, std::move(text)); break;
      case Field::kVolume: KeepFirst(r.volume, std::move(text)); break;
      // Empty creators are kept for now, so the n-th reading still pairs with the n-th creator.
      // EndItem removes them afterwards.
      case Field::kCreator: r.creators.push_back({std::move(text), {}}); break;
      // Readings are held aside rather than on the record, because they can come before or after
      // the creators they belong to.
      case Field::kCreatorReading: readings_.push_back(std::move(text)); break;
      case Field::kSeriesTitle: KeepFirst(r.seriesTitle, std::move(text)); break;
      case Field::kPublisher: KeepFirst(r.publisher, std::move(text)); break;
      case Field::kIssued: KeepFirst(r.issued, std::move(text)); break;
      case Field::kPrice: KeepFirst(r.price, std::move(text)); break;
      case Field::kExtent: KeepFirst(r.extent, std::move(text)); break;
      case Field::kIsbn:
        if (!text.empty()) r.isbns.push_back(std::move(text));
        break;
    }
  }

  // The creators' readings pair with the creators in order (an empty creator keeps its place
  // until then); the item's title and guid stand in for a dc:title and a link it lacks.
  void EndItem() {
    CatalogueRecord& r = records_.back();
    // Pairing is by position. With creators A, "", B and readings ra, rb, rc, A gets ra, the empty
    // creator takes rb, and B gets rc; then the empty one is erased. Readings beyond the last
    // creator are discarded.
    for (std::size_t i = 0; i < r.creators.size() && i < readings_.size(); ++i) {
      r.creators[i].reading = std::move(readings_[i]);
    }
    std::erase_if(r.creators, [](const CatalogueCreator& c) { return c.name.empty(); });
    // The item's title and guid fill only fields left empty. They are cleared afterwards, so the
    // next item does not inherit them.
    if (r.title.empty()) r.title = std::move(itemTitle_);
    if (r.link.empty()) r.link = std::move(guid_);
    readings_.clear();
    itemTitle_.clear();
    guid_.clear();
  }

  int depth_ = 0;
  bool inRss_ = false;
  bool inChannel_ = false;
  bool sawChannel_ = false;
  bool inItem_ = false;
  Field field_ = Field::kNone;
  std::string text_;
  std::vector<CatalogueRecord> records_;
  std::vector<std::string> readings_;
  std::string itemTitle_;
  std::string guid_;
};

}  // namespace

platform::StatusOr<std::vector<CatalogueRecord>> ReadCatalogueAnswer(std::string_view utf8, const std::string& url) {
  AnswerReader reader;
  const platform::Status parsed = platform::ParseXml(utf8, url, reader);
  if (!parsed.ok()) return parsed;
  // A well-formed document without rss/channel fails here. A channel with no items is not an error
  // and yields an empty vector.
  if (!reader.SawChannel()) return platform::Status(platform::StatusKind::kMalformed, url, "no RSS channel");
  return reader.TakeRecords();
}

}  // namespace tarvo
