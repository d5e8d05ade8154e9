// The store's search page: its address for a code, and the product link of its first hit.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"
#include "sjis/text.h"
#include "store/page_markers.h"

namespace tarvo {

// The store's address for a code's search page: the scheme, user info, host and port of the base
// URL as the download layer reads them (platform::SplitUrl), its path without a "/" at its end,
// then the search path with the checked code in place of its {isbn13}. So the search path, a
// path as MarkerProblem holds it to be, never moves the request to another host or port, and the
// store's user and password go nowhere else. The base URL's query and fragment are left out.
// kMalformed when the base URL, or the address made, is not one the download layer reads.
platform::StatusOr<std::string> SearchUrl(const std::string& baseUrl, std::string_view checkedCode,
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
