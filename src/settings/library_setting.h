// Whether and how the plug-in asks the national library's catalogue, read the same way by the
// plug-in and by the host program (which shows it and sets it for a batch).
//
// Section [Library] of tarvo.ini: Use (off, fallback, readings or both; TARVO_LIBRARY first),
// BaseUrl (TARVO_LIBRARY_URL first; default kDefaultLibraryUrl) and MinIntervalMs (default
// kDefaultLibraryIntervalMs): the least time between the starts of two requests to the library.
// Their rows: settings/table.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "settings/sources.h"

namespace tarvo {

inline constexpr char kLibraryUseVariable[] = "TARVO_LIBRARY";
inline constexpr char kLibraryUrlVariable[] = "TARVO_LIBRARY_URL";
inline constexpr std::string_view kDefaultLibraryUrl = "https://ndlsearch.ndl.go.jp";
inline constexpr std::int64_t kDefaultLibraryIntervalMs = 1000;

// off: the store alone (every output as without the library). fallback: the library is asked for a
// code the store gave no book for. readings: for a book the store gave, its empty readings are
// filled from the library. both: the two.
enum class LibraryUse { kOff, kFallback, kReadings, kBoth };

// "off", "fallback", "readings", "both" (any case, blanks around allowed), and back.
std::optional<LibraryUse> ParseLibraryUse(std::string_view text);
std::string_view LibraryUseName(LibraryUse use);

struct LibrarySetting {
  LibraryUse use = LibraryUse::kOff;
  std::string url;                 // the base address as configured, without a "/" at its end
  std::int64_t minIntervalMs = kDefaultLibraryIntervalMs;
  // One line for each value that will not do, naming its key, its value and what is used
  // instead (off for Use; the default for the others); empty when every value set will do.
  std::string warning;

  bool On() const { return use != LibraryUse::kOff; }
  bool Fallback() const { return use == LibraryUse::kFallback || use == LibraryUse::kBoth; }
  bool Readings() const { return use == LibraryUse::kReadings || use == LibraryUse::kBoth; }
};

LibrarySetting ResolveLibrarySetting(const SettingSources& sources);

}  // namespace tarvo
