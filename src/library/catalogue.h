// The national library's catalogue (NDL Search, its own records only): the request for one code
// and its answer read into records.
//
// The answer is RSS 2.0 in UTF-8 with one `item` per record (channel/item, Dublin Core elements).
// Every element of a record is optional; a record keeps what its item gave, in Shift-JIS (the
// page rules of text/charset.h), each text trimmed of white space at its ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace tarvo {

// The records one answer holds at most.
inline constexpr int kLibraryRecordsPerAnswer = 10;

// "<base>/api/opensearch?isbn=<isbn>&dpid=iss-ndl-opac&cnt=10"; `base` without its trailing "/",
// `isbn` the code's ISBN (13 digits; 10 where only those are known).
std::string CatalogueRequestUrl(std::string_view base, std::string_view isbn);

struct CatalogueCreator {
  std::string name;     // dc:creator: "family, given, dates" or the name as printed
  std::string reading;  // dcndl:creatorTranscription of the same place in order; may be empty
};

// A field that an item gives more than once keeps its first text that is not empty.
struct CatalogueRecord {
  std::string link;          // link (else guid): the record's page
  std::string statement;     // author: the statement of responsibility, role words and all
  std::string title;         // dc:title (else the item's title); a subtitle may follow " : "
  std::string titleReading;  // dcndl:titleTranscription
  std::string volume;        // dcndl:volume
  std::vector<CatalogueCreator> creators;  // in order; a dc:creator without text is left out
  std::string seriesTitle;   // dcndl:seriesTitle
  std::string publisher;     // dc:publisher
  std::string issued;        // dcterms:issued: "2024", "2024.5", "2024.5.10"
  std::string price;         // dcndl:price: "1400円"
  std::string extent;        // dc:extent: "320p ; 19cm"
  std::vector<std::string> isbns;  // each dc:identifier whose xsi:type ends in ":ISBN", as given
};

// The records of one answer, in its order: none when nothing matched. Only the item's own child
// elements count, matched by namespace URI (RSS's without one), whatever the prefixes. kMalformed
// or kTooLarge (platform/xml.h) naming `url` when the answer is not a document the parser reads
// whole, and kMalformed when it is no RSS channel (an `rss` root without namespace holding a
// `channel`).
platform::StatusOr<std::vector<CatalogueRecord>> ReadCatalogueAnswer(std::string_view utf8, const std::string& url);

}  // namespace tarvo
