#include "library/catalogue.h"

namespace tarvo {

std::string CatalogueRequestUrl(std::string_view base, std::string_view isbn) {
  std::string url(base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/api/opensearch?isbn=" + std::string(isbn) + "&dpid=iss-ndl-opac&cnt=" +
         std::to_string(kLibraryRecordsPerAnswer);
}

platform::StatusOr<std::vector<CatalogueRecord>> ReadCatalogueAnswer(std::string_view, const std::string& url) {
  return platform::Status(platform::StatusKind::kMalformed, url, "not read yet");
}

}  // namespace tarvo
