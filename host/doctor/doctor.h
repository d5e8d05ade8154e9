// `mardel doctor`: is the store still the store the plug-in parses?
//
// For each code the search page and the page the plug-in would parse (the product page it links
// to, or the search page itself when it links to none) are fetched by the plug-in's own fetch step
// with the platform layer's downloads (the same headers, TLS settings, retries and pacing), and
// checked with the plug-in's own code: the search result marker and product link, every marker
// of the store texts in effect with the lines it stands on, and the record fields the real parser
// fills from the page. The report shows each store text with its key, its text and where the text
// came from (the default, or the tarvo.ini that overrides it); the verdict names the markers
// missing from every product page checked, with their keys, and the fields that depend on them.
// While the plug-in would ask the national library's catalogue, its answers for the same codes
// are checked too (library_check.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/doctor/data_files.h"
#include "host/doctor/library_check.h"
#include "store/page_markers.h"

namespace tarvo::host {

using LineNumbers = std::vector<std::size_t>;  // 1-based

struct PageCheck {
  std::string code;    // as given
  std::string isbn13;  // what the search is made for

  std::string searchUrl;
  bool searchDownloaded = false;
  bool searchUtf8 = true;
  LineNumbers resultMarkerLines;
  std::string productLink;  // as the search page gives it (UTF-8); empty when none
  std::string productUrl;   // where it leads; empty when the plug-in does not follow it

  // The page the parser reads: the product page, or the search page when there is no product URL.
  bool readsSearchPage = false;
  bool pageDownloaded = false;
  bool pageUtf8 = true;
  std::size_t lineCount = 0;
  std::array<LineNumbers, kMarkerCount> markerLines;
  bool titleLine = false;  // the parser handled a title line: the plug-in writes the book
  // Every field a marker feeds, in field order, with what the parser made of it (UTF-8, line
  // breaks as "\n"; empty when the page does not yield it).
  std::vector<std::pair<PageField, std::string>> fields;

  // Why the search or product page could not be downloaded: the address tried (without its
  // password) and the cause, e.g. "http://127.0.0.1:1/…: connection refused"; empty otherwise.
  std::string downloadFailure;

  bool PageChecked() const { return pageDownloaded && pageUtf8; }
  bool YieldsTitle() const;
};

struct DoctorReport {
  std::string store;
  MarkerSettings markers;  // the texts checked for, where each came from, the overrides refused
  std::vector<PageCheck> pages;
  std::vector<DataFileCheck> dataFiles;  // with a data directory: the user's files (data_files.h)
  std::optional<LibraryReport> library;  // while the library is on

  std::size_t ProductPagesChecked() const;  // product pages downloaded and read
  // Markers absent from every product page checked (none when no product page was checked).
  std::vector<MarkerIndex> MissingEverywhere() const;
  // The fields that depend on those markers, in field order.
  std::vector<PageField> FieldsAffected() const;
  // True when search pages were read and none had the search result marker.
  bool SearchMarkerMissingEverywhere() const;
  bool EveryPageYieldsATitle() const;
  // True when the library is off, or every answer of the library was read.
  bool EveryLibraryAnswerRead() const { return !library || library->EveryAnswerRead(); }
};

// Checks the codes (each valid for the host's code check) against `storeUrl`, the starts of two
// requests at least `minIntervalMs` apart. Pages are kept in `workDir`; `dataDir`, when not
// empty, is the data directory (ending in a path separator) whose author dictionary spells the
// names, as in a batch; its files and `settingsPath` are then checked (CheckDataFiles). Raises
// std::runtime_error for a dictionary that cannot be read. `markers` are the store texts the
// plug-in would use (ReadMarkerSettings of its tarvo.ini, or of a candidate set).
DoctorReport RunDoctor(const std::string& storeUrl, std::int64_t minIntervalMs, const std::vector<std::string>& codes,
                       const std::string& workDir, const std::string& dataDir, MarkerSettings markers,
                       const std::string& settingsPath = "");

// RunDoctor as the plug-in in `pluginFolder` would see the store: its store address and interval
// (settings/store_setting.h), the [Markers] of its tarvo.ini, or of `candidateIni` when not empty, and
// the host's Setting.ini beside it; and, while its [Library] is on (settings/library_setting.h),
// CheckLibrary for the same codes.
// Raises std::runtime_error naming the store address when it will not do.
DoctorReport RunDoctorBeside(const std::string& pluginFolder, const std::string& candidateIni,
                             const std::vector<std::string>& codes, const std::string& workDir,
                             const std::string& dataDir);

std::string FormatDoctorText(const DoctorReport& report);
std::string FormatDoctorJson(const DoctorReport& report);
// The verdict alone, as the text report ends with it.
std::string DoctorVerdict(const DoctorReport& report);

}  // namespace tarvo::host
