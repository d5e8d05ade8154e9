// What our own host program learns of a batch beyond what the host contract carries (the host's
// functions only see addresses and files): what became of each code, and the record of each book
// found, as the plug-in built it.
//
// When the environment variable names a file, the plug-in writes it at the end of each batch that
// got as far as its codes, by position in the list (from 1) and not by code text, so that the
// same code listed twice keeps each outcome apart. Each line is
//   "<position>\t<what>\t<text>[\t<text>...]\r\n"
// and each text is written by ReportText: its bytes 0x00-0x1F and '%' as "%XX" (two upper-case hex
// digits), every other byte as it is. No byte of a Shift-JIS character's second half is below 0x40,
// so this holds for any bytes a field may hold (half characters and NULs too): a text holds no
// tab, CR or LF, and reads back byte for byte. <what> and its texts:
//   kFoundCode    (one empty text) a book was found; the result lines are in the order of these lines
//   kSearchPage,  (the cause) the code's page could not be downloaded or saved; the cause is
//   kProductPage  Shift-JIS, empty when the host's own download failed (then only the host knows why)
//   kStoppedCode  (one empty text) the user's stop ended the batch during this code (the codes
//                 after it were not looked up)
//   kNoHitCode    (one empty text) the search page linked to no product, and gave no title itself
//   kNoTitleCode  (one empty text) the product page gave no title
//   kLibraryFailed (the cause, Shift-JIS) the store gave no book and the library's catalogue
//                 could not be asked or read: the cause names the library ("library: HTTP 503")
//   kCachedCode   (one empty text) the code's page came from the page cache, or from the same code
//                 earlier in the list: no request was made for it (a second line for a position,
//                 beside its outcome)
// and, at position 0 (the batch, not a code):
//   kResultNotWritten  (the cause: the system's words, Shift-JIS) the result file could not be
//                      written: whatever is at its path is not this batch's
// A found book's record follows its kFoundCode line, at its position (RecordLines):
//   kFieldLine    (field number, value) one line for each field that is not empty, in column order:
//                 the field as the record holds it, before the result line's escaping
//   kRoleLine     (field number, name, role word) one line for each of the record's Roles, in order
//   kSourceLine   (kLibrarySource) the book came from the library's catalogue; no line for the store's
// A position's lines hold each field at most once, and only the fields and roles a record can hold.
// The Windows host never sets the variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "record/book_record.h"

namespace tarvo {

inline constexpr char kSearchPage[] = "search";
inline constexpr char kProductPage[] = "product";
inline constexpr char kFoundCode[] = "found";
inline constexpr char kStoppedCode[] = "stopped";
inline constexpr char kNoHitCode[] = "no-hit";
inline constexpr char kNoTitleCode[] = "no-title";
inline constexpr char kCachedCode[] = "cached";
inline constexpr char kFieldLine[] = "field";
inline constexpr char kRoleLine[] = "role";
inline constexpr char kSourceLine[] = "source";
inline constexpr char kLibrarySource[] = "library";
inline constexpr char kLibraryFailed[] = "library";
inline constexpr char kResultNotWritten[] = "result-not-written";

// A report larger than this is refused whole: far more than the records of any batch (a page is
// at most 32 MB, and a book's record is some kilobytes).
inline constexpr std::uint64_t kMaxReportBytes = 256u * 1024 * 1024;

// `bytes` as a text of the report, and back. FromReportText is false for a text that ReportText
// does not write (a byte below 0x20, a '%' without two hex digits after it).
std::string ReportText(std::string_view bytes);
bool FromReportText(std::string_view text, std::string& bytes);

// One line of the report: "<position>\t<what>\t<text>..." with each text written by ReportText.
std::string ReportLine(std::size_t position, std::string_view what, std::initializer_list<std::string_view> texts);

// The kFieldLine and kRoleLine lines of a found book's record.
std::string RecordLines(std::size_t position, const BookRecord& record);

// A report as read back. Positions count from 1 in the code list.
struct LookupReport {
  struct Outcome {
    std::size_t position = 0;
    std::string what;  // kSearchPage, kProductPage, kNoHitCode, kNoTitleCode or kLibraryFailed
    std::string text;  // the cause of a page or answer that could not be had (Shift-JIS)
  };
  std::vector<std::size_t> found;   // in the order of the result lines
  std::vector<BookRecord> records;  // by found book: the record its lines gave
  std::vector<Outcome> outcomes;    // of the codes not found, in the report's order
  std::vector<std::size_t> cached;
  std::size_t stopped = 0;          // 0: no stop
  bool resultNotWritten = false;
  std::string error;  // empty when the report is well formed; else "line N: what is wrong"
};

// The report `text` of a batch of `codeCount` codes. A line that the plug-in does not write (an
// unknown word, a position outside the list, a field out of range or given twice, a record line
// that follows no found line of its position, a text ReportText does not write) sets `error`.
LookupReport ParseLookupReport(std::string_view text, std::size_t codeCount);

}  // namespace tarvo
