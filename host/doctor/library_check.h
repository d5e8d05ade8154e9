// `mardel doctor`'s check of the national library's catalogue, made when the plug-in would ask it
// (settings/library_setting.h): one request for each code checked, downloaded by the platform
// layer as the plug-in's are (the same size limit, retries and timeout, the starts of two requests
// at least the library's interval apart), each answer read by the plug-in's own reader
// (library/catalogue.h), and which of a book's fields the record the plug-in takes carries
// (library/library_book.h: ChooseRecord, the one that holds the code's ISBN, else the first).
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/catalogue.h"
#include "settings/library_setting.h"

namespace tarvo::host {

// The fields of a book that a record of the catalogue may carry, in the order shown.
enum class LibraryField { kTitle, kTitleReading, kCreators, kPublisher, kDate, kPrice, kExtent, kIsbn };
inline constexpr std::size_t kLibraryFieldCount = 8;
// "title", "title reading", "creators", "publisher", "date", "price", "extent", "ISBN".
std::string_view LibraryFieldName(LibraryField field);

// Whether `record` carries `field`: a text that is not empty, a creator; for kIsbn, the ISBN
// `isbn13` among its identifiers (library/library_book.h: RecordCarriesIsbn).
bool Carries(const CatalogueRecord& record, LibraryField field, std::string_view isbn13);

struct LibraryAnswerCheck {
  std::string code;    // as given
  std::string isbn13;  // what the request is made for
  std::string url;     // the request, without a password
  bool read = false;   // downloaded and read whole by the reader
  // Why the answer could not be had or read (a download's cause, or what the reader said of it),
  // after the address tried when that is not `url`; empty when it was read.
  std::string failure;
  std::size_t records = 0;
  std::array<bool, kLibraryFieldCount> carries{};  // by the record taken; all false without one
};

struct LibraryReport {
  std::string use;  // LibraryUseName
  std::string url;  // the base address, without a password
  std::int64_t minIntervalMs = 0;
  std::vector<LibraryAnswerCheck> answers;

  bool EveryAnswerRead() const;
  std::size_t AnswersRead() const;
  std::size_t AnswersWithARecord() const;
  std::size_t Carrying(LibraryField field) const;  // answers whose record taken carries `field`
};

// Checks the codes (each valid for the host's code check) against the library of `setting`,
// keeping its answers in `workDir`.
LibraryReport CheckLibrary(const LibrarySetting& setting, const std::vector<std::string>& codes,
                           const std::string& workDir);

// The report's library part: its address and use, each code's request and what its answer
// carries, then the library's verdict.
std::string FormatLibraryText(const LibraryReport& report);
nlohmann::ordered_json LibraryJson(const LibraryReport& report);

}  // namespace tarvo::host
