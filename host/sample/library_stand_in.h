// The national library's catalogue as the sample store serves it beside its pages: a stand-in
// for the tests and the demo, its records made up for the purpose (readings for the sample
// store's books, and two books the store does not have). The store's base address doubles as the
// library's.
//
//   GET [/fault/<fault>]/api/opensearch?isbn=<ISBN>&dpid=iss-ndl-opac[&cnt=<1-500>][&idx=<from 1>]
//
// answers RSS 2.0 in UTF-8 in the catalogue's shape: a channel with openSearch:totalResults,
// startIndex and itemsPerPage, and an item for each record from the idx'th, at most cnt of them
// (all when no cnt is given); no item for an ISBN it does not know. `isbn` is 13 digits or an
// ISBN-10 (the two forms find the same records). A request in another form (no isbn, one of
// another length, a dpid other than iss-ndl-opac, a cnt or idx that is no number in range) is
// 400. The records, their links under "<base>/books/", are listed in sample/README.md.
//
// Under /fault/<fault> the same request is answered as a troubled catalogue would (a test points
// the library's base address at "<store>/fault/<fault>"):
//
//   malformed    200, a channel whose item is not well-formed (an element closed by another's tag)
//   entity-bomb  200, a document type declaring ten levels of nested entities (10^10 characters
//                once expanded), the last used in an item's titles
//   too-large    200, a well-formed channel of kLibraryTooLargeBytes, in chunks without a length
//   throttled    for each ISBN in turn: 429 with "Retry-After: 1", then the answer, then 429 ...
//   unavailable  503, every time
//
// Any other fault is 404.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/sample/sample_store.h"

namespace tarvo::host {

inline constexpr std::string_view kLibraryPath = "/api/opensearch";
inline constexpr std::string_view kLibraryFaultPrefix = "/fault/";

// The faults, as they follow kLibraryFaultPrefix.
inline constexpr std::string_view kLibraryMalformed = "malformed";
inline constexpr std::string_view kLibraryEntityBomb = "entity-bomb";
inline constexpr std::string_view kLibraryTooLarge = "too-large";
inline constexpr std::string_view kLibraryThrottled = "throttled";
inline constexpr std::string_view kLibraryUnavailable = "unavailable";

inline constexpr int kLibraryRetryAfterSeconds = 1;                      // throttled
inline constexpr std::uint64_t kLibraryTooLargeBytes = 33u * 1024 * 1024;  // too-large, at least

// Books the sample store does not have. The first is a whole record (readings, subtitle, series,
// a creator's life dates, a day in its date); the second has no readings at all, a year alone
// for its date and "&" in its subtitle.
inline constexpr char kLibraryOnlyIsbn[] = "9784896312041";
inline constexpr char kLibraryOnlyIsbnWithoutReadings[] = "9784877354121";
// A sample store's book that two records answer: its set first (the set's own ISBN), then the
// volume, the one that carries this ISBN.
inline constexpr char kLibrarySetAndVolumeIsbn[] = "9784861203312";
// The set's ISBN, which finds the set alone.
inline constexpr char kLibrarySetIsbn[] = "9784861203992";

class LibraryStandIn {
 public:
  using Query = std::multimap<std::string, std::string>;  // a request's parameters, decoded

  LibraryStandIn();
  ~LibraryStandIn();
  LibraryStandIn(const LibraryStandIn&) = delete;
  LibraryStandIn& operator=(const LibraryStandIn&) = delete;

  // False when `path` is not the catalogue's (with or without a fault); else `reply` is its
  // answer to `query`, the records' links under `base` ("http://host:port"). Safe to call from
  // several threads.
  bool Answer(const std::string& path, const Query& query, const std::string& base, SampleStore::Reply& reply);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::host
