// The store's search page: its address for a code, and the product link of its first hit.
#pragma once

#include <string>
#include <string_view>

#include "sjis/text.h"

namespace tarvo {

// The line that opens the search result; the product link stands two lines below it.
inline constexpr std::string_view kSearchResultMarker = "<div class=\"stContents\">";

// base + "/netstore/search_10" + code + ".html?srchf=1&tbty=1".
std::string SearchUrl(std::string_view baseUrl, std::string_view checkedCode);

// The href of the line two below the first search result marker line; empty when there is no
// marker line or it is one of the last two lines.
std::string FindProductLink(const LineList& searchPage);

// The address to download a product link from: the link itself when it begins with "http://"
// or "https://" (any case); the base URL's scheme and host followed by the link when it begins
// with a single "/"; empty (no link) for anything else.
std::string ResolveProductLink(std::string_view link, std::string_view baseUrl);

}  // namespace tarvo
