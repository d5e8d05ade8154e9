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

std::string SearchUrl(std::string_view baseUrl, std::string_view checkedCode) {
  std::string url(baseUrl);
  url.append("/netstore/search_10").append(checkedCode).append(".html?srchf=1&tbty=1");
  return url;
}

std::string FindProductLink(const LineList& searchPage) {
  for (std::size_t i = 0; i < searchPage.size(); ++i) {
    if (!ContainsBytes(searchPage[i], kSearchResultMarker)) continue;
    if (i + 2 >= searchPage.size()) return {};
    return GetBetween(searchPage[i + 2], "<a href=\"", "\"");
  }
  return {};
}

std::string ResolveProductLink(std::string_view link, std::string_view baseUrl) {
  if (StartsWithIgnoreAsciiCase(link, "http://") || StartsWithIgnoreAsciiCase(link, "https://")) return std::string(link);
  if (StartsWith(link, "/") && !StartsWith(link, "//")) return std::string(OriginOf(baseUrl)) + std::string(link);
  return {};
}

}  // namespace tarvo
