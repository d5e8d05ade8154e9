// The store's search page: its address for a code, and the product link of its first hit.
#pragma once

#include <string>
#include <string_view>

#include "sjis/text.h"
#include "store/page_markers.h"

namespace tarvo {

// The base URL followed by the search path, the checked code in place of its {isbn13}.
std::string SearchUrl(std::string_view baseUrl, std::string_view checkedCode,
                      const StoreMarkers& markers = DefaultStoreMarkers());

// The link of the line two below the first line with the search result marker: what follows
// the product link form, up to the next '"'. Empty when there is no marker line or it is one of
// the last two lines.
std::string FindProductLink(const LineList& searchPage, const StoreMarkers& markers = DefaultStoreMarkers());

// The address to download a product link from: the link itself when it begins with "http://"
// or "https://" (any case); the base URL's scheme and host followed by the link when it begins
// with a single "/"; empty (no link) for anything else.
std::string ResolveProductLink(std::string_view link, std::string_view baseUrl);

}  // namespace tarvo
