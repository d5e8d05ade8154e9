// What our own host program learns of the codes that could not be looked up, beyond what the
// host contract carries (the host's functions only see addresses and files).
//
// When the environment variable names a file, the plug-in writes it at the end of each batch:
// one line per code whose page could not be downloaded or saved, "<position>\t<page>\t<cause>\r\n",
// where position counts the code list from 1, page is kSearchPage or kProductPage, and cause is
// Shift-JIS, empty when the host's own download failed (then only the host knows why). The
// Windows host never sets the variable, and a batch without such codes writes no file.
#pragma once

namespace tarvo {

inline constexpr char kLookupReportVariable[] = "TARVO_LOOKUP_REPORT";
inline constexpr char kSearchPage[] = "search";
inline constexpr char kProductPage[] = "product";

}  // namespace tarvo
