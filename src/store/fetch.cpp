/*
 * Fetches one code's pages in a fixed order: the search URL, a beforeRequest check, the search
 * download, its loading and link lookup, then, only when the link resolves to a URL, a second
 * check and the product download. Each failure returns at once through `ended` with the stage it
 * reached. The outcome then holds whatever was filled in so far, such as the search URL or the
 * search text.
 */
#include "store/fetch.h"

#include <utility>

#include "sjis/text.h"
#include "store/page_text.h"
#include "store/search_page.h"

namespace tarvo {

FetchOutcome FetchCodePages(const FetchSteps& steps, const std::string& checkedCode, const StoreMarkers& markers) {
  FetchOutcome out;
  // Returns a copy of `out`, so an early end still carries the fields set before it.
  const auto ended = [&out](FetchEnd end, FetchStage stage, platform::Status why) {
    out.end = end;
    out.stage = stage;
    out.status = std::move(why);
    return out;
  };
  platform::StatusOr<std::string> searchUrl = SearchUrl(steps.baseUrl, checkedCode, markers);
  if (!searchUrl.ok()) {
    // A URL that cannot be built counts as a failed search download, blamed on the base URL, with
    // the builder's detail kept.
    return ended(FetchEnd::kDownloadFailed, FetchStage::kSearch,
                 platform::Status(platform::StatusKind::kUnreachable, steps.baseUrl, searchUrl.status().detail()));
  }
  out.searchUrl = std::move(searchUrl.value());
  if (platform::Status s = steps.beforeRequest(FetchStage::kSearch, out.searchUrl); !s.ok()) {
    return ended(FetchEnd::kFailedBefore, FetchStage::kSearch, std::move(s));
  }
  if (platform::Status s = steps.searchDownload(out.searchUrl, steps.searchFile); !s.ok()) {
    return ended(FetchEnd::kDownloadFailed, FetchStage::kSearch, std::move(s));
  }
  platform::StatusOr<std::string> searchPage = LoadPageText(steps.searchFile);
  if (!searchPage.ok()) return ended(FetchEnd::kSearchUnloadable, FetchStage::kSearch, searchPage.status());
  out.searchText = std::move(searchPage.value());
  out.link = FindProductLink(SplitLines(out.searchText), markers);
  out.productUrl = ResolveProductLink(out.link, steps.baseUrl);
  // Set before the check below, so an outcome that stops at the search page already names the
  // search file.
  out.pagePath = steps.searchFile;
  if (out.ReadsSearchPage()) return out;

  if (platform::Status s = steps.beforeRequest(FetchStage::kProduct, out.productUrl); !s.ok()) {
    return ended(FetchEnd::kFailedBefore, FetchStage::kProduct, std::move(s));
  }
  if (platform::Status s = steps.productDownload(out.productUrl, steps.productFile); !s.ok()) {
    return ended(FetchEnd::kDownloadFailed, FetchStage::kProduct, std::move(s));
  }
  // Only reached after a successful product download; it replaces the search file set above.
  out.pagePath = steps.productFile;
  return out;
}

}  // namespace tarvo
