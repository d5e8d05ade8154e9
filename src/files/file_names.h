// The names of the files and folders the plug-in reads and keeps, as the plug-in and mardel both
// name them: mardel refuses an output file that is one of them, and its doctor reads the same files.
#pragma once

#include <string_view>

namespace tarvo {

// Beside the host program.
// The host executable's file name: the host's contract.
inline constexpr char kHostProgramFile[] = "mardel.exe";
// The host's own settings, whose section "Entry" gives the book's defaults.
inline constexpr char kHostSettingsFile[] = "Setting.ini";

// Beside the plug-in: the store, the interval, the library, the page cache and the [Markers] overrides.
inline constexpr char kPluginSettingsFile[] = "tarvo.ini";

// In the host's data folder.
// The host's dictionaries: authors, publishers and labels.
inline constexpr std::string_view kAuthorsFileName = "AuthDB.dat";
inline constexpr std::string_view kPublishersFileName = "PubDB.dat";
inline constexpr std::string_view kLabelsFileName = "LabelsDB.dat";
// The scratch file that receives each downloaded page.
inline constexpr char kScratchFileName[] = "Temp.html";
// The scratch file that receives each answer of the library's catalogue.
inline constexpr char kLibraryScratchFileName[] = "TempLibrary.xml";
// The lock file that one batch at a time holds (platform::TryLockFile).
inline constexpr char kFolderLockFileName[] = "tarvo.lock";
// The page cache's folder, unless the settings name another.
inline constexpr char kCacheFolderName[] = "tarvo-cache";

// In the page cache's folder.
inline constexpr std::string_view kCacheEntrySuffix = ".page";
inline constexpr char kCacheLockFileName[] = "cache.lock";
inline constexpr char kCacheTagFileName[] = "CACHEDIR.TAG";

}  // namespace tarvo
