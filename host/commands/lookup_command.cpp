// `mardel lookup`: codes looked up through the plug-in beside the program, the books shown as a
// table, JSON, CSV or CSL-JSON; --out keeps the plug-in's own output file.
#include "host/commands/command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "settings/cache_setting.h"
#include "settings/store_setting.h"
#include "files/file_names.h"
#include "host/basics/temp_folder.h"
#include "host/commands/batch_run.h"
#include "host/commands/command_support.h"
#include "host/formats/report.h"
#include "settings/number.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

struct LookupOptions {
  std::string dataDir;
  std::string outFile;
  std::string store;
  LibraryOptions library;
  std::string format = "table";
  std::string codesFile;
  std::vector<std::string> codes;
  int batches = 1;
  std::string minIntervalMs;  // empty: as tarvo.ini says
  std::string cacheDays;      // empty: as tarvo.ini says
  std::string cacheDir;
  bool refresh = false;
  std::string resume;  // an earlier run's JSON
};

// The files the plug-in reads or writes in the data folder (`dataDir` ends in a separator; empty:
// a temporary one of mardel's own) and beside the programs: an --out there would destroy one.
std::vector<std::string> PluginFiles(const std::string& dataDir) {
  std::vector<std::string> files;
  const std::string scratch = kScratchFileName, libraryScratch = kLibraryScratchFileName;
  for (const std::string& name :
       {std::string(kAuthorsFileName), std::string(kPublishersFileName), std::string(kLabelsFileName), scratch,
        scratch + std::string(platform::kDownloadPartSuffix), libraryScratch,
        libraryScratch + std::string(platform::kDownloadPartSuffix), std::string(kFolderLockFileName)}) {
    if (!dataDir.empty()) files.push_back(dataDir + name);
  }
  for (const char* name : {kHostSettingsFile, kPluginSettingsFile}) {
    files.push_back(platform::ExecutableFolder() + platform::PathSeparator() + name);
  }
  return files;
}

// Whether two paths name one file: the same file system object however it is spelled or linked,
// or, while it does not exist yet, the same place.
bool SamePlace(const std::string& a, const std::string& b) {
  if (SameFile(a, b)) return true;
  std::error_code error1, error2;
  const fs::path canonicalA = fs::weakly_canonical(a, error1), canonicalB = fs::weakly_canonical(b, error2);
  return !error1 && !error2 && canonicalA == canonicalB;
}

// An output file that is one of the plug-in's own files is refused before anything is touched.
void CheckOutFile(const std::string& out, const std::string& dataDir) {
  for (const std::string& file : PluginFiles(dataDir)) {
    if (SamePlace(out, file)) {
      throw UsageError("--out " + out + " is " + file + ", a file the plug-in reads or writes: the batch would destroy it");
    }
  }
}

// An output file that the batch could not write is refused before anything is looked up: a
// folder in its place, a folder that does not exist or cannot be written. The probe makes and
// removes the plug-in's own fresh file beside it (platform::ProbeResultFile), never a user's.
void CheckOutFileCanBeWritten(const std::string& out) {
  if (fs::is_directory(out)) throw UsageError("--out " + out + " is a folder: give a file to write the books to");
  // The batch replaces whatever stands at the path with a regular file: a device (/dev/null), a
  // FIFO or a link would be replaced, not written through.
  std::error_code error;
  const fs::file_status standing = fs::symlink_status(out, error);
  if (!error && fs::exists(standing) && !fs::is_regular_file(standing)) {
    throw UsageError("--out " + out + " is not a regular file (" +
                     (fs::is_symlink(standing) ? "a link" : "a device, a FIFO or a socket") +
                     "): the batch would replace it; give a file to write the books to, or --out - for standard output");
  }
  if (const platform::Status probe = platform::ProbeResultFile(out); !probe.ok()) {
    throw UsageError("--out " + out + " cannot be written: " + probe.detail());
  }
}

// The --min-interval-ms value, or a usage error that gives the true reason.
std::int64_t MinIntervalOption(const std::string& text) {
  const platform::StatusOr<std::int64_t> value = ParseWholeNumber(text, 0, kMaxMinIntervalMs);
  if (!value.ok()) throw UsageError("--min-interval-ms " + text + ": " + value.status().detail() + " (milliseconds)");
  return value.value();
}

// --cache-days, --cache-dir and --refresh, handed to the plug-in through its variables.
void UseCacheOptions(const LookupOptions& o) {
  if (!o.cacheDays.empty()) {
    const platform::StatusOr<std::int64_t> days = ParseWholeNumber(o.cacheDays, 1, kMaxCacheDays);
    if (!days.ok()) throw UsageError("--cache-days " + o.cacheDays + ": " + days.status().detail() + " (days)");
    platform::SetEnvironmentValue(kCacheDaysVariable, std::to_string(days.value()));
  }
  if (!o.cacheDir.empty()) {
    platform::SetEnvironmentValue(kCacheDirVariable, o.cacheDir);
  } else if (o.dataDir.empty() && !UserCacheFolder().empty()) {
    // The temporary data folder goes at the end: a cache there would be lost with it.
    platform::SetEnvironmentValue(kCacheDirVariable, UserCacheFolder());
  }
  if (o.refresh) platform::SetEnvironmentValue(kCacheRefreshVariable, "1");
}

// --resume: the codes of an earlier JSON to look up again, each at its earlier position.
ResumedRows ResumeOption(const LookupOptions& o, CodeList& codes) {
  if (!o.codesFile.empty() || !o.codes.empty()) throw UsageError("give codes or --resume, not both");
  if (o.format != "json") throw UsageError("--resume writes JSON: give --format json");
  if (o.batches != 1) throw UsageError("--resume runs one batch");
  ResumedRows resumed;
  try {
    resumed = RowsToResume(ReadFileText(o.resume));
  } catch (const std::runtime_error& e) {
    throw UsageError("--resume " + o.resume + ": " + e.what());
  }
  for (std::size_t k = 0; k < resumed.codes.size(); ++k) {
    codes.codes.push_back(resumed.codes[k]);
    codes.listed.push_back({resumed.codes[k], platform::Cp932ToUtf8(resumed.codes[k]), resumed.positions[k]});
  }
  return resumed;
}

int Lookup(LookupOptions& o) {
  // --out -: the output file goes to stdout; the plug-in writes it in mardel's own folder first.
  const bool outToStdout = o.outFile == "-";
  if (outToStdout) o.outFile.clear();
  // The plug-in deletes the output file when a batch starts: it must not be the list, nor the
  // earlier run that --resume carries over (with every book found so far).
  for (int k = 1; k <= o.batches && !o.outFile.empty(); ++k) {
    const std::string out = k == 1 ? o.outFile : o.outFile + "." + std::to_string(k);
    if (!o.codesFile.empty() && o.codesFile != "-" && SameFile(out, o.codesFile)) {
      throw UsageError("--out " + out + " is the codes file " + o.codesFile + ": the batch would delete it");
    }
    if (!o.resume.empty() && SameFile(out, o.resume)) {
      throw UsageError("--out " + out + " is the --resume file " + o.resume +
                       ": the batch would delete it, and the earlier run's books with it");
    }
  }
  CodeList codes;
  std::optional<ResumedRows> resumed;
  if (!o.resume.empty()) {
    resumed = ResumeOption(o, codes);
    if (codes.codes.empty()) {  // nothing to look up again: the earlier run was complete
      std::cout << resumed->earlier;
      return 0;
    }
  } else {
    codes = CodesOfCommand(o.codesFile, o.codes);
  }
  if (codes.codes.empty()) throw UsageError("no codes to look up (give CODE..., --codes FILE or - for stdin)");
  UseStoreOption(o.store);
  UseLibraryOptions(o.library);
  if (!o.dataDir.empty() && !fs::is_directory(o.dataDir)) throw UsageError("no data directory " + o.dataDir);
  if (!o.minIntervalMs.empty()) {
    platform::SetEnvironmentValue(kMinIntervalVariable, std::to_string(MinIntervalOption(o.minIntervalMs)));
  }
  UseCacheOptions(o);
  for (int k = 1; k <= o.batches && !o.outFile.empty(); ++k) {
    CheckOutFile(k == 1 ? o.outFile : o.outFile + "." + std::to_string(k), o.dataDir.empty() ? "" : AsDataDir(o.dataDir));
  }
  // Only then whether each can be written: the probe makes and removes a file beside it.
  for (int k = 1; k <= o.batches && !o.outFile.empty(); ++k) {
    CheckOutFileCanBeWritten(k == 1 ? o.outFile : o.outFile + "." + std::to_string(k));
  }

  TempFolder scratch;
  const std::string dataDir = AsDataDir(o.dataDir.empty() ? scratch.path() : fs::path(o.dataDir));
  const std::string outFile = o.outFile.empty() ? (scratch.path() / kResultFileName).string() : o.outFile;
  return RunBatchAndShow(codes, dataDir, outFile, scratch, o.format, o.batches, outToStdout,
                         resumed ? &*resumed : nullptr);
}

}  // namespace

Command AddLookupCommand(CLI::App& app) {
  auto o = std::make_shared<LookupOptions>();
  CLI::App* command = app.add_subcommand("lookup", "Look codes up through the plug-in beside this program");
  command->add_option("--data-dir", o->dataDir,
                      "Data directory: dictionaries " + std::string(kAuthorsFileName) + ", " +
                          std::string(kPublishersFileName) + ", " + std::string(kLabelsFileName) +
                          "; the plug-in writes " + kScratchFileName +
                          " there (default: a temporary folder, no dictionaries)");
  command->add_option("--out", o->outFile,
                      "Keep the plug-in's output file (Shift-JIS, 68 columns a line); - writes it to stdout "
                      "instead of the report");
  command->add_option("--store", o->store, "Store base URL (sets TARVO_STORE_URL for the plug-in)");
  AddLibraryOptions(*command, o->library);
  command->add_option("--min-interval-ms", o->minIntervalMs,
                      std::string("Least time between the starts of two requests to the store (sets "
                                  "TARVO_MIN_INTERVAL_MS; default: MinIntervalMs in ") +
                          kPluginSettingsFile + ", else 0)");
  command->add_option("--format", o->format, "Output: table, json, csv or csl-json")
      ->check(CLI::IsMember({"table", "json", "csv", "csl-json"}));
  command->add_option("--codes", o->codesFile, "File with one code a line; - reads stdin");
  command->add_option("--batches", o->batches,
                      "Run the batch this many times in one process; batch k > 1 writes --out FILE.k")
      ->check(CLI::Range(1, 100));
  command->add_option("--cache-days", o->cacheDays,
                      std::string("Keep the store's pages in the page cache and use them for N days, 1 to 365 "
                                  "(sets TARVO_CACHE_DAYS; default: Days in [Cache] of ") +
                          kPluginSettingsFile + ", else no cache)");
  command->add_option("--cache-dir", o->cacheDir,
                      std::string("Page cache folder (default: ") + kCacheFolderName +
                          " in --data-dir, else $XDG_CACHE_HOME/tarvo or ~/.cache/tarvo)");
  command->add_flag("--refresh", o->refresh, "Fetch every code again and replace its cache entry");
  command->add_option("--resume", o->resume,
                      "An earlier run's --format json output: look up again only the codes that failed, were "
                      "stopped or not looked up, and print the whole list's JSON with their new rows");
  command->add_option("codes", o->codes, "ISBN-13, ISBN-10, 18- or 26-character codes; - reads stdin");
  return {command, [o] { return Lookup(*o); }};
}

}  // namespace tarvo::host
