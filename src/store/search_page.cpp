#include "store/search_page.h"

#include "text/markup.h"

namespace tarvo {

namespace {

// "scheme://host[:port]" of a URL: everything before the first "/" after the "//".
std::string_view OriginOf(std::string_view url) {
  const std::size_t authority = url.find("//");
  const std::size_t from = authority == std::string_view::npos ? 0 : authority + 2;
  const std::size_t path = url.find('/', from);
  return path == std::string_view::npos ? url : url.substr(0, path);
}

}  // namespace

std::string SearchUrl(std::string_view baseUrl, std::string_view checkedCode, const StoreMarkers& markers) {
  const std::string_view path = markers.Text(kSearchPath);
  const std::size_t at = path.find(kIsbnPlaceholder);
  std::string url(baseUrl);
  url.append(path.substr(0, at)).append(checkedCode).append(path.substr(at + kIsbnPlaceholder.size()));
  return url;
}

std::string FindProductLink(const LineList& searchPage, const StoreMarkers& markers) {
  for (std::size_t i = 0; i < searchPage.size(); ++i) {
    if (!ContainsBytes(searchPage[i], markers.Text(kSearchResultMarker))) continue;
    if (i + 2 >= searchPage.size()) return {};
    return GetBetween(searchPage[i + 2], markers.Text(kProductLinkForm), "\"");
  }
  return {};
}

std::string ResolveProductLink(std::string_view link, std::string_view baseUrl) {
  if (StartsWithIgnoreAsciiCase(link, "http://") || StartsWithIgnoreAsciiCase(link, "https://")) return std::string(link);
  if (StartsWith(link, "/") && !StartsWith(link, "//")) return std::string(OriginOf(baseUrl)) + std::string(link);
  return {};
}

}  // namespace tarvo
