/*
 * Builds the store's search address for a checked code and turns a search page into a product
 * address. SearchUrl joins the base URL's authority and path with the search path from the
 * markers, then splits the result again and rejects it unless its scheme, host, port and user info
 * match the base. FindProductLink takes the first hit's link from the page lines, and
 * ResolveProductLink makes that link absolute against the base URL.
 */
#include "store/search_page.h"

#include "platform/platform.h"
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

// "scheme://[userinfo@]host[:port]" of split parts.
std::string AuthorityOf(const platform::UrlParts& parts) {
  std::string text = parts.scheme + "://";
  if (!parts.userInfo.empty()) text += parts.userInfo + "@";
  // A host holding ':' is written in brackets so that its colons cannot be read as the port
  // separator.
  text += parts.host.find(':') == std::string::npos ? parts.host : "[" + parts.host + "]";
  if (!parts.port.empty()) text += ":" + parts.port;
  return text;
}

}  // namespace

platform::StatusOr<std::string> SearchUrl(const std::string& baseUrl, std::string_view checkedCode,
                                          const StoreMarkers& markers) {
  const platform::StatusOr<platform::UrlParts> base = platform::SplitUrl(baseUrl);
  if (!base.ok()) return base.status();
  std::string_view basePath = base.value().path;
  while (!basePath.empty() && basePath.back() == '/') basePath.remove_suffix(1);
  const std::string_view path = markers.Text(kSearchPath);
  const std::size_t at = path.find(kIsbnPlaceholder);
  std::string url = AuthorityOf(base.value());
  // Only the first {isbn13} in the search path is replaced by the code.
  url.append(basePath).append(path.substr(0, at)).append(checkedCode).append(path.substr(at + kIsbnPlaceholder.size()));
  // The same parser reads the whole address as the download will: it must reach the store.
  const platform::StatusOr<platform::UrlParts> built = platform::SplitUrl(url);
  // The address is split a second time because a search path or code that shifts where the host
  // begins would otherwise send the request, and the user info, to another server.
  if (!built.ok() || built.value().scheme != base.value().scheme || built.value().host != base.value().host ||
      built.value().port != base.value().port || built.value().userInfo != base.value().userInfo) {
    return platform::Status(platform::StatusKind::kMalformed, url, "not a valid address");
  }
  return url;
}

std::string FindProductLink(const LineList& searchPage, const StoreMarkers& markers) {
  for (std::size_t i = 0; i < searchPage.size(); ++i) {
    if (!ContainsBytes(searchPage[i], markers.Text(kSearchResultMarker))) continue;
    // The link sits two lines below the marker. A marker too near the end gives no link, so the
    // loop never reads past the list.
    if (i + 2 >= searchPage.size()) return {};
    return GetBetween(searchPage[i + 2], markers.Text(kProductLinkForm), "\"");
  }
  return {};
}

std::string ResolveProductLink(std::string_view link, std::string_view baseUrl) {
  if (StartsWithIgnoreAsciiCase(link, "http://") || StartsWithIgnoreAsciiCase(link, "https://")) return std::string(link);
  // "//" is excluded because a link beginning with it names a host of its own.
  if (StartsWith(link, "/") && !StartsWith(link, "//")) return std::string(OriginOf(baseUrl)) + std::string(link);
  return {};
}

}  // namespace tarvo
