// The product page parser: the downloaded page read line by line into a book record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictionaries/dictionaries.h"
#include "platform/status.h"
#include "platform/stop_token.h"
#include "record/book_record.h"
#include "store/page_markers.h"

namespace tarvo {

// A file beside the page whose name is the page's followed by this switches on private mode:
// the host's contract.
inline constexpr std::string_view kPrivateModeSuffix = ".pembra_private";

// What a page is read with, besides the page itself.
struct ParseContext {
  const DictionaryFile& authors;  // the author dictionary, for the credit lines
  platform::StopToken stop;       // a set stop ends the line loop where it is
  const StoreMarkers& markers = DefaultStoreMarkers();  // the texts the parser looks for
};

// Reads the page file at `pagePath` into `book`. True when a line with the title marker was
// handled; false when there is no file or no such line. A page that cannot be read or is not
// UTF-8 is a failed status (see LoadPageText); `book` may then hold part of the page.
platform::StatusOr<bool> ParseProductPage(const std::string& pagePath, const ParseContext& context,
                                          BookRecord& book);

// The markers of each line of the page file, as the parser finds them: after the page is loaded
// (LoadPageText) and its entities are decoded (element k: line k + 1). Empty when there is no
// file; the failed status of LoadPageText when the page cannot be read or is not UTF-8.
platform::StatusOr<std::vector<MarkerSet>> MarkersByLine(const std::string& pagePath,
                                                          const StoreMarkers& markers = DefaultStoreMarkers());

// Private mode: BookSize "文庫" -> "A6", "コミック" removed; fields 17 and 18 and PageURL emptied.
void ApplyPrivateMode(BookRecord& book);

}  // namespace tarvo
