// One code's pages, fetched the one way the batch driver and `mardel doctor` share: the search
// URL, the search page, the product link on it, and the product page the link leads to (or the
// search page itself, when it links to nothing the plug-in follows).
//
// The caller gives the downloads and what happens before each request (pacing, the reachability
// check, making room for the page); the step gives the order and the page the parser reads.
#pragma once

#include <functional>
#include <string>

#include "platform/status.h"
#include "store/page_markers.h"

namespace tarvo {

enum class FetchStage { kSearch, kProduct };

// Downloads `url` into the file `path`; a failed status when the page is not there after it.
using PageDownload = std::function<platform::Status(const std::string& url, const std::string& path)>;

struct FetchSteps {
  std::string baseUrl;      // the store's base URL, without a "/" at its end
  std::string searchFile;   // where the search page goes
  std::string productFile;  // where the product page goes (may be the search page's file)
  // Before each request: a failed status ends the fetch there (kFailedBefore) with it.
  std::function<platform::Status(FetchStage stage, const std::string& url)> beforeRequest;
  PageDownload searchDownload;
  PageDownload productDownload;
};

// Where a fetch ended.
enum class FetchEnd {
  kPageReady,       // pagePath holds the page the parser reads
  kFailedBefore,    // beforeRequest refused the request of `stage`
  kDownloadFailed,  // the download of `stage` failed
  kSearchUnloadable,  // the search page cannot be read, or is not UTF-8 (LoadPageText's status)
};

struct FetchOutcome {
  FetchEnd end = FetchEnd::kPageReady;
  FetchStage stage = FetchStage::kSearch;
  platform::Status status;   // why it ended early
  std::string searchUrl;
  std::string searchText;    // the search page as loaded (Shift-JIS, CR LF line ends)
  std::string link;          // the product link as the search page gives it; empty when none
  std::string productUrl;    // where it leads; empty when the plug-in does not follow it
  std::string pagePath;      // the page the parser reads: productFile, or searchFile
  bool ReadsSearchPage() const { return productUrl.empty(); }
};

// REQUIRES: every member of `steps` set; `checkedCode` the host's checked form of the code.
FetchOutcome FetchCodePages(const FetchSteps& steps, const std::string& checkedCode, const StoreMarkers& markers);

}  // namespace tarvo
