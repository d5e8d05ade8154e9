// Showing a batch's books and outcome: a table for the terminal, JSON or CSV with named fields,
// and the closing summary. All output is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/basics/lookup.h"

namespace tarvo::host {

std::string FormatTable(const BatchOutcome& outcome);
std::string FormatJson(const BatchOutcome& outcome);
std::string FormatCsv(const BatchOutcome& outcome);
// An earlier `FormatJson` output, to look again only what did not succeed.
struct ResumedRows {
  std::string earlier;                 // the JSON as read
  std::vector<std::size_t> redo;       // the indices of the rows looked up again, in list order
  std::vector<std::string> codes;      // their codes (Shift-JIS, as the plug-in takes them)
  std::vector<std::size_t> positions;  // their positions
};
// The rows whose status is failed, stopped or not-looked-up. Raises std::runtime_error, saying
// why, for a text that is not such a JSON.
ResumedRows RowsToResume(const std::string& json);
// The earlier rows with the new outcomes (of `resumed.codes`, in order) in place of those looked
// up again: a complete JSON of the list.
std::string FormatResumedJson(const ResumedRows& resumed, const BatchOutcome& outcome);

// "found N of M" ("found N of M (K from the library)" when the library's catalogue gave some)
// and one line for each code not found, with its reason.
std::string FormatSummary(const BatchOutcome& outcome);

// Display width in terminal columns of UTF-8 text (East Asian wide characters count 2).
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace tarvo::host
