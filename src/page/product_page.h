// The product page parser: the downloaded page file read line by line into BookRecord.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/page_markers.h"

namespace tarvo {

// True when the file exists and a line with the title marker was handled. Raises Utf8Error for
// a page that is not UTF-8 (after releasing what it holds).
bool ParseProductPage(const std::string& pagePath);

// The markers of each line of the page file, as the parser finds them: after the conversion
// from UTF-8 and the decoding of entities, up to the first NUL (element k: line k + 1). Empty
// when there is no file. Raises Utf8Error as ParseProductPage does.
std::vector<MarkerSet> MarkersByLine(const std::string& pagePath);

// With a file at `markerPath`: BookSize "文庫" -> "A6", "コミック" removed, fields 17 and 18 set,
// PageURL emptied. Always true.
bool ApplyPrivateMode(const std::string& markerPath, std::string_view value17, std::string_view value18);

}  // namespace tarvo
