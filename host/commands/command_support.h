// What several of mardel's commands share: reading the codes of a command, the data folder's
// form, the store and library options, the user's cache folder and the sample folder.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/basics/code_list.h"

namespace tarvo::host {

// The whole file; a file that cannot be read ends the command with the system's words.
std::string ReadFileText(const std::string& path);

// The codes to look up or check, and where each stands.
struct CodeList {
  std::vector<std::string> codes;  // Shift-JIS, as the plug-in takes them
  std::vector<ListedCode> listed;  // the same, with their lines and texts
};

// The codes of a list (see code_list.h), added to `codes`; a list that cannot be read is a
// usage error. `fromList`: the lines count (a file or standard input, not an argument).
void AddCodes(std::string_view text, std::string_view source, CodeList& codes, bool fromList = true);

// Each code of a command, handed to `each` as it is read: a codes file (or "-", standard input)
// or the arguments (a lone "-": standard input). A list that cannot be read is a usage error.
void ForEachCodeOfCommand(const std::string& codesFile, const std::vector<std::string>& arguments,
                          const CodeListReader::Each& each);

// The codes of a command, all of them (the plug-in takes the list whole).
CodeList CodesOfCommand(const std::string& codesFile, const std::vector<std::string>& arguments);

// Whether two paths name one file (the same file system object, however it is spelled or
// linked). False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// `folder` as the plug-in takes a data folder: ending in a path separator.
std::string AsDataDir(const std::filesystem::path& folder);

// --store: handed to the plug-in (and to the doctor) through TARVO_STORE_URL.
void UseStoreOption(const std::string& store);

// --library off|fallback|readings|both (a value of another kind is refused as the command line is
// parsed) and --library-url URL (checked as --store is), added to `command`.
struct LibraryOptions {
  std::string use;  // empty: as the plug-in finds it
  std::string url;
};
void AddLibraryOptions(CLI::App& command, LibraryOptions& options);
// Handed to the plug-in (and to the doctor) through TARVO_LIBRARY and TARVO_LIBRARY_URL.
void UseLibraryOptions(const LibraryOptions& options);

// The cache folder of a mardel without --data-dir: $XDG_CACHE_HOME/tarvo, else ~/.cache/tarvo;
// empty when neither variable is set.
std::string UserCacheFolder();

// The sample folder: --sample-dir, else "sample" beside the program, else that of an installed
// mardel (PREFIX/share/tarvo/sample), else the source tree's.
std::filesystem::path SampleDir(const std::string& option);

// What the plug-in will say of its settings before a batch: each line a warning (info_command.cpp,
// which shows them with the rest of the settings).
std::string SettingWarnings();

}  // namespace tarvo::host
