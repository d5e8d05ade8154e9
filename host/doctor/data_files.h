// `mardel doctor --data-dir DIR`, its part on the user's own files: each file the plug-in reads
// in the data folder (the three dictionaries) and the host's Setting.ini, as the plug-in reads
// them: the encoding it takes the file to be in, the size, the entries, and the lines whose
// bytes it cannot read (a line that is no UTF-8 in a file it reads as UTF-8; a lone lead byte or
// a NUL, which the result line leaves out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::host {

struct DataFileCheck {
  std::string name;  // the file name the plug-in reads
  std::string path;
  bool present = false;
  std::uint64_t size = 0;
  std::string encoding;      // as the plug-in takes it; empty when it was not read
  std::size_t entries = 0;   // dictionary lines with a key ("|" ... "|"); settings key lines
  std::vector<std::size_t> unreadLines;  // from 1
  std::string problem;       // why the plug-in does not read it at all; empty when it does
};

// The three dictionaries in `dataDir` (ending in a path separator) and the settings file at
// `settingsPath`, in that order.
std::vector<DataFileCheck> CheckDataFiles(const std::string& dataDir, const std::string& settingsPath);

// The text section; empty for no files.
std::string FormatDataFilesText(const std::vector<DataFileCheck>& files);

}  // namespace tarvo::host
