// The national library's catalogue as mardel shows it: its settings and, while it is on, the
// credit its terms require wherever its data is shown (the README and INSTALL.txt carry the same
// two lines).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/library_setting.h"

namespace tarvo::host {

// The source, and its terms (UTF-8).
inline constexpr std::string_view kLibraryCreditSource =
    "国立国会図書館サーチ / NDL Search (https://ndlsearch.ndl.go.jp)";
inline constexpr std::string_view kLibraryCreditTerms =
    "the library's own catalogue records are published under CC BY; credit the source wherever its data is shown";
// The source's name alone, as a CSL-JSON item of a library book names it.
inline constexpr std::string_view kLibrarySourceName = "国立国会図書館サーチ / NDL Search";

struct LabelledLine {
  std::string label;  // without its colon; empty: the line goes on with the one before
  std::string text;
};

// What `mardel info` shows of the library: its use ("Library"), then its address (without a
// password) and the interval between its requests; then, while it is on, the two lines of credit
// ("Source", "Terms").
std::vector<LabelledLine> LibraryInfoLines(const LibrarySetting& setting);

}  // namespace tarvo::host
