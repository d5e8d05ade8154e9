// mardel: the stand-in for the host application. It exports the host functions the plug-in
// binds, loads the plug-in found beside it and runs lookups from the command line.
//
//   mardel lookup [--data-dir DIR] [--out FILE|-] [--store URL] [--min-interval-ms N]
//                 [--format table|json|csv|csl-json] [--batches N] [CODE... | --codes FILE|- | -]
//                 [--cache-days N] [--cache-dir DIR] [--refresh] [--resume FILE.json]
//   mardel cache stats|clear [--cache-dir DIR | --data-dir DIR]
//   mardel check [--format text|json] [CODE... | --codes FILE|- | -]   (offline)
//   mardel info
//   mardel doctor [--store URL] [--ini FILE] [--data-dir DIR] [--format text|json] [CODE...]
//   mardel demo [--sample-dir DIR] [--format ...]   (the bundled sample store and codes)
//   mardel serve [--port N] [--delay-ms N] [--sample-dir DIR]
//
// Exit status: 0 when every code was looked up (doctor: every page yields a title), 1 when the
// batch could not run or ended early, when a page of a code could not be downloaded, or when the
// output file could not be written (doctor: a page yields no title; check: a code is invalid); 2 on
// bad usage. Ctrl-C
// stops the running batch (host/stop_request.h); a second Ctrl-C or SIGTERM ends mardel after
// that batch has written its books, with its report, status 1.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/code_list.h"
#include "host/csl_json.h"
#include "host/doctor.h"
#include "host/isbn.h"
#include "host/lookup.h"
#include "host/report.h"
#include "host/stop_request.h"
#include "host/temp_folder.h"
#include "sjis/text.h"
#include "platform/platform.h"
#include "platform/visible_text.h"
#include "abi/identity.h"
#include "settings/cache_setting.h"
#include "abi/data_folder.h"
#include "settings/info.h"
#include "settings/number.h"
#include "settings/sources.h"
#include "settings/store_setting.h"
#include "store/page_cache.h"

#if defined(TARVO_WITH_SAMPLE_STORE)
#include "host/sample_store.h"
#endif

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

constexpr int kExitIncomplete = 1;
constexpr int kExitUsage = 2;

// A usage error: shown as "mardel: <message>", exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file; a file that cannot be read ends the command with the system's words.
std::string ReadFileText(const std::string& path) {
  platform::StatusOr<std::string> text = platform::ReadWholeFile(path);
  if (!text.ok()) throw std::runtime_error("cannot read " + path + ": " + text.status().detail());
  return std::move(text.value());
}

// The codes to look up or check, and where each stands.
struct CodeList {
  std::vector<std::string> codes;  // Shift-JIS, as the plug-in takes them
  std::vector<ListedCode> listed;  // the same, with their lines and texts
};

// The codes of a list (see code_list.h), added to `codes`; a list that cannot be read is a
// usage error. `fromList`: the lines count (a file or standard input, not an argument).
void AddCodes(std::string_view text, std::string_view source, CodeList& codes, bool fromList = true) {
  try {
    for (ListedCode& code : ListedCodesOf(text, source)) {
      if (!fromList) code.line = 0;
      codes.codes.push_back(code.code);
      codes.listed.push_back(std::move(code));
    }
  } catch (const CodeListError& e) {
    throw UsageError(e.what());
  }
}

// Standard input to `reader`, a line (or 64 KB of one) at a time as it comes: a list typed or
// piped in is read as it arrives, and one that never ends is refused as soon as the reader says.
void ReadStandardInput(CodeListReader& reader) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    std::cin.get(buffer.data(), static_cast<std::streamsize>(buffer.size()), '\n');
    if (const std::streamsize n = std::cin.gcount(); n > 0) reader.Add({buffer.data(), static_cast<std::size_t>(n)});
    if (std::cin.eof() || std::cin.bad()) break;
    std::cin.clear();  // get() fails when the line is empty: its LF is next
    if (std::cin.peek() == '\n') {
      std::cin.ignore();
      reader.Add("\n");
    }
  }
}

// Each code of a command, handed to `each` as it is read: a codes file (or "-", standard input)
// or the arguments (a lone "-": standard input). A list that cannot be read is a usage error.
void ForEachCodeOfCommand(const std::string& codesFile, const std::vector<std::string>& arguments,
                          const CodeListReader::Each& each) {
  if (!codesFile.empty() && !arguments.empty()) {
    throw UsageError("give codes either as arguments or with --codes, not both");
  }
  try {
    if (codesFile == "-" || (arguments.size() == 1 && arguments[0] == "-")) {
      CodeListReader reader("standard input", each);
      ReadStandardInput(reader);
      reader.Finish();
    } else if (!codesFile.empty()) {
      if (!platform::FileExists(codesFile)) throw UsageError("no codes file " + codesFile);
      CodeListReader reader(codesFile, each);
      const platform::Status read = platform::ReadFileInParts(codesFile, {}, [&reader](std::string_view part) {
        reader.Add(part);
      });
      if (!read.ok()) throw std::runtime_error("cannot read " + codesFile + ": " + read.detail());
      reader.Finish();
    } else {
      for (std::size_t k = 0; k < arguments.size(); ++k) {
        CodeListReader reader("argument " + std::to_string(k + 1), [&each](ListedCode&& code) {
          code.line = 0;
          each(std::move(code));
        });
        reader.Add(arguments[k]);
        reader.Finish();
      }
    }
  } catch (const CodeListError& e) {
    throw UsageError(e.what());
  }
}

// The codes of a command, all of them (the plug-in takes the list whole).
CodeList CodesOfCommand(const std::string& codesFile, const std::vector<std::string>& arguments) {
  CodeList codes;
  ForEachCodeOfCommand(codesFile, arguments, [&codes](ListedCode&& code) {
    codes.codes.push_back(code.code);
    codes.listed.push_back(std::move(code));
  });
  return codes;
}

// Whether two paths name one file (the same file system object, however it is spelled or
// linked). False when either does not exist.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

std::string AsDataDir(const fs::path& folder) {
  std::string dir = folder.string();
  if (dir.empty() || dir.back() != platform::PathSeparator()) dir.push_back(platform::PathSeparator());
  return dir;
}

std::string Render(const BatchOutcome& outcome, const std::string& format) {
  if (format == "json") return FormatJson(outcome);
  if (format == "csl-json") return FormatCslJson(outcome);
  if (format == "csv") return FormatCsv(outcome);
  return FormatTable(outcome);
}

struct LookupOptions {
  std::string dataDir;
  std::string outFile;
  std::string store;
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

// Runs the batch `batches` times in this process with the plug-in loaded once, as the host runs
// batch after batch, and shows each. Batch k > 1 writes `outFile` + "." + k. The summary goes to
// stdout after a table, to stderr after JSON or CSV (so that stdout stays machine-readable).
// With `outToStdout` the output file (in `scratch`) is copied to stdout instead of the report;
// with `resumed` the report is the earlier JSON with these codes' new rows.
int RunBatchAndShow(const CodeList& list, const std::string& dataDir, const std::string& outFile,
                    const TempFolder& scratch, const std::string& format, int batches = 1, bool outToStdout = false,
                    const ResumedRows* resumed = nullptr) {
  const std::vector<std::string>& codes = list.codes;
  Plugin plugin(DefaultPluginPath());
  if (!plugin.Loaded()) {
    std::cerr << "mardel: " << plugin.Error() << "\n";
    return kExitIncomplete;
  }
  int status = 0;
  InstallStopHandlers();
  for (int k = 1; k <= batches; ++k) {
    if (batches > 1) std::cerr << "mardel: batch " << k << " of " << batches << "\n";
    const std::string file = k == 1 ? outFile : outFile + "." + std::to_string(k);
    if (!BeginBatchStopScope()) {
      std::cerr << "mardel: stopped\n";
      return kExitIncomplete;
    }
    // The plug-in deletes the output file as the batch starts: an existing one is kept aside and
    // put back when the batch could not run, so that only a batch that ran replaces it.
    std::optional<std::string> kept;
    if (fs::is_regular_file(file)) {
      if (platform::StatusOr<std::string> text = platform::ReadWholeFile(file); text.ok()) kept = std::move(text.value());
    }
    BatchOutcome outcome = RunLookup(plugin, dataDir, file, codes, (scratch.path() / "failures.txt").string());
    EndBatchStopScope();
    for (std::size_t i = 0; i < outcome.codes.size() && i < list.listed.size(); ++i) {
      outcome.codes[i].line = list.listed[i].line;
    }
    if (kept && !outcome.Ran()) {
      if (const platform::Status back = platform::ReplaceFileWhole(file, *kept); back.ok()) {
        std::cerr << "mardel: " << file << " kept as it was: the batch could not run\n";
      } else {
        std::cerr << "mardel: cannot put " << file << " back: " << back.detail() << "\n";
      }
    }
    if (outToStdout) {
      if (platform::StatusOr<std::string> text = platform::ReadWholeFile(file); text.ok()) std::cout << text.value();
    } else {
      std::cout << (resumed != nullptr ? FormatResumedJson(*resumed, outcome) : Render(outcome, format));
    }
    (format == "table" && !outToStdout ? std::cout : std::cerr) << FormatSummary(outcome);
    std::cout.flush();
    if (!outcome.outputWritten) std::cerr << "mardel: the plug-in wrote no output file\n";
    if (!outcome.Complete()) status = kExitIncomplete;
    if (QuitRequested()) {  // a second Ctrl-C or SIGTERM: the batch has written what it found
      std::cerr << "mardel: stopped\n";
      return kExitIncomplete;
    }
  }
  return status;
}

// --store: handed to the plug-in (and to the doctor) through TARVO_STORE_URL.
void UseStoreOption(const std::string& store) {
  if (store.empty()) return;
  if (const std::string problem = StoreUrlProblem(store); !problem.empty()) {
    throw UsageError("--store " + AddressForMessage(store) + ": " + problem);
  }
  platform::SetEnvironmentValue(kStoreUrlVariable, store);
}

// The files the plug-in reads or writes in the data folder (`dataDir` ends in a separator; empty:
// a temporary one of mardel's own) and beside the programs: an --out there would destroy one.
std::vector<std::string> PluginFiles(const std::string& dataDir) {
  std::vector<std::string> files;
  const std::string scratch = kScratchFileName;
  for (const std::string& name : {std::string("AuthDB.dat"), std::string("PubDB.dat"), std::string("LabelsDB.dat"),
                                  scratch, scratch + ".part", std::string(kFolderLockFileName)}) {
    if (!dataDir.empty()) files.push_back(dataDir + name);
  }
  for (const char* name : {"Setting.ini", kPluginSettingsFile}) {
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

// The cache folder of a mardel without --data-dir: $XDG_CACHE_HOME/tarvo, else ~/.cache/tarvo;
// empty when neither variable is set.
std::string UserCacheFolder() {
  const std::string xdg = platform::EnvironmentVariable("XDG_CACHE_HOME");
  if (!xdg.empty()) return (fs::path(xdg) / "tarvo").string();
  const std::string home = platform::EnvironmentVariable("HOME");
  return home.empty() ? std::string() : (fs::path(home) / ".cache" / "tarvo").string();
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
  const std::string outFile = o.outFile.empty() ? (scratch.path() / "result.txt").string() : o.outFile;
  return RunBatchAndShow(codes, dataDir, outFile, scratch, o.format, o.batches, outToStdout,
                         resumed ? &*resumed : nullptr);
}

struct CacheOptions {
  std::string action;  // stats or clear
  std::string cacheDir;
  std::string dataDir;
};

// `mardel cache stats|clear`: the folder of --cache-dir, else the data folder's, else the user's.
int Cache(const CacheOptions& o) {
  const std::string folder = !o.cacheDir.empty()  ? o.cacheDir
                             : !o.dataDir.empty() ? (fs::path(o.dataDir) / kCacheFolderName).string()
                                                  : UserCacheFolder();
  if (folder.empty()) throw UsageError("neither XDG_CACHE_HOME nor HOME is set: give --cache-dir");
  if (o.action == "clear") {
    const platform::StatusOr<std::size_t> removed = ClearCache(folder);
    if (!removed.ok()) throw std::runtime_error("cannot clear " + folder + ": " + removed.status().detail());
    std::cout << removed.value() << " entries removed from " << folder << "\n";
    return 0;
  }
  const platform::StatusOr<CacheStats> stats = ReadCacheStats(folder);
  if (!stats.ok()) throw std::runtime_error("cannot read " + folder + ": " + stats.status().detail());
  std::cout << folder << ": " << stats.value().entries << " entries, " << stats.value().bytes << " bytes\n";
  return 0;
}

struct CheckOptions {
  std::string format = "text";
  std::string codesFile;
  std::vector<std::string> codes;
};

// `mardel check`: each code's verdict without the store, printed as it is read (a list of any
// length streams through in the memory of one line). Exit 0 when every code is valid, else 1.
int Check(const CheckOptions& o) {
  const bool json = o.format == "json";
  std::size_t valid = 0, count = 0;
  // A list refused part way (a NUL, too long) still leaves whole JSON behind: the codes before it.
  struct CloseArray {
    const bool& json;
    const std::size_t& count;
    ~CloseArray() {
      if (json && count > 0) std::cout << "\n]\n";
    }
  } closeArray{json, count};
  ForEachCodeOfCommand(o.codesFile, o.codes, [&](ListedCode&& c) {
    const CodeVerdict verdict = ExplainBookCode(c.text);
    valid += verdict.Valid() ? 1 : 0;
    ++count;
    // An argument is named by its place among the arguments, a list's code by its line.
    const std::size_t line = c.line > 0 ? c.line : count;
    if (json) {
      // The array's items as a whole array's dump would indent them.
      const nlohmann::ordered_json item = {
          {"line", line}, {"code", c.text}, {"valid", verdict.Valid()}, {"reason", verdict.reason},
          {"isbn13", verdict.isbn13.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(verdict.isbn13)}};
      const std::string dumped = item.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      std::cout << (count == 1 ? "[\n  " : ",\n  ") << ReplaceAll(dumped, "\n", "\n  ");
    } else {
      const std::string echo = platform::VisibleControlCharacters(CutForEcho(c.text));
      std::cout << (c.line > 0 ? "line " : "argument ") << line << ": "
                << (verdict.Valid() ? "valid    " + verdict.isbn13 + "  " + echo
                                    : "invalid  " + echo + ": " + platform::VisibleControlCharacters(verdict.reason))
                << "\n";
    }
  });
  if (count == 0) throw UsageError("no codes to check (give CODE..., --codes FILE or - for stdin)");
  if (!json) std::cout << valid << " of " << count << " valid\n";
  return valid == count ? 0 : kExitIncomplete;
}

// What the plug-in will say of its settings before a batch: each line a warning.
std::string SettingWarnings() {
  std::string warnings;
  for (const std::string& line : StartWarnings(SettingSources::Plugin(platform::ExecutableFolder()))) {
    warnings += "Warning:   " + line + "\n";
  }
  return warnings;
}

int Info() {
  const std::string path = DefaultPluginPath();
  Plugin plugin(path);
  if (!plugin.Loaded()) {
    std::cerr << "mardel: " << plugin.Error() << "\n";
    return kExitIncomplete;
  }
  const Plugin::Info info = plugin.GetInfo();
  std::cout << "Plug-in:   " << path << "\n"
            << "Function:  " << platform::Cp932ToUtf8(info.funcName) << "\n"
            << "Title:     " << platform::Cp932ToUtf8(info.title) << "\n"
            << "Author:    " << platform::Cp932ToUtf8(info.author) << "\n"
            << "Version:   " << platform::Cp932ToUtf8(info.version) << "\n"
            << "Code:      " << platform::Cp932ToUtf8(info.code) << "\n";
  // The settings the plug-in will use, found the way it finds them (settings/table.h).
  for (const InfoLine& line : SettingsInfo(SettingSources::Plugin(platform::ExecutableFolder()))) {
    std::string label = line.label + ":";
    label.resize(std::max<std::size_t>(label.size() + 1, 11), ' ');
    std::cout << label << line.text << "\n";
  }
  return 0;
}

// The sample folder: --sample-dir, else "sample" beside the program, else that of an installed
// mardel (PREFIX/share/tarvo/sample), else the source tree's.
fs::path SampleDir(const std::string& option) {
  if (!option.empty()) return option;
  const fs::path beside = fs::path(platform::ExecutableFolder()) / "sample";
  const fs::path installed = fs::path(platform::ExecutableFolder()) / ".." / "share" / "tarvo" / "sample";
  if (!fs::is_directory(beside / "store") && fs::is_directory(installed / "store")) return installed;
#if defined(TARVO_SOURCE_SAMPLE_DIR)
  if (!fs::is_directory(beside / "store")) return TARVO_SOURCE_SAMPLE_DIR;
#endif
  return beside;
}

struct DoctorOptions {
  std::string store;
  std::string ini;  // a candidate tarvo.ini whose [Markers] are tried instead of the installed one
  std::string dataDir;
  std::string format = "text";
  std::vector<std::string> codes;
};

int Doctor(const DoctorOptions& o) {
  UseStoreOption(o.store);
  if (!o.dataDir.empty() && !fs::is_directory(o.dataDir)) throw UsageError("no data directory " + o.dataDir);
  CodeList list;
  for (std::size_t k = 0; k < o.codes.size(); ++k) AddCodes(o.codes[k], "argument " + std::to_string(k + 1), list, false);
  if (o.codes.empty()) {
    const fs::path sampleCodes = SampleDir("") / "codes.txt";
    if (!platform::FileExists(sampleCodes.string())) throw UsageError("no codes given and no " + sampleCodes.string());
    AddCodes(ReadFileText(sampleCodes.string()), sampleCodes.string(), list);
  }
  const std::vector<std::string>& codes = list.codes;
  if (codes.empty()) throw UsageError("no codes to check");
  for (const std::string& code : codes) {
    const std::string typed = platform::Cp932ToUtf8(code);
    if (const CodeVerdict verdict = ExplainBookCode(typed); !verdict.Valid()) {
      throw UsageError("not a book code: " + CutForEcho(typed) + ": " + verdict.reason);
    }
  }
  if (!o.ini.empty() && !platform::FileExists(o.ini)) throw UsageError("no settings file " + o.ini);
  std::cerr << SettingWarnings();
  TempFolder pages;
  const DoctorReport report = RunDoctorBeside(platform::ExecutableFolder(), o.ini, codes, pages.path().string(),
                                              o.dataDir.empty() ? "" : AsDataDir(o.dataDir));
  std::cout << (o.format == "json" ? FormatDoctorJson(report) : FormatDoctorText(report));
  return report.EveryPageYieldsATitle() ? 0 : kExitIncomplete;
}

#if defined(TARVO_WITH_SAMPLE_STORE)

int Demo(const std::string& sampleOption, const std::string& format) {
  const fs::path sample = SampleDir(sampleOption);
  if (!fs::is_directory(sample / "store")) throw UsageError("no sample store in " + sample.string());
  SampleStore store((sample / "store").string());
  if (!store.Start()) {
    std::cerr << "mardel: cannot start the sample store on 127.0.0.1\n";
    return kExitIncomplete;
  }
  platform::SetEnvironmentValue(kStoreUrlVariable, store.BaseUrl());

  TempFolder scratch;  // the sample dictionaries are copied, as the plug-in writes Temp.html there
  const fs::path data = scratch.path() / "data";
  fs::create_directory(data);
  if (fs::is_directory(sample / "data")) fs::copy(sample / "data", data, fs::copy_options::recursive);
  CodeList codes;
  if (platform::FileExists((sample / "codes.txt").string())) {
    AddCodes(ReadFileText((sample / "codes.txt").string()), (sample / "codes.txt").string(), codes);
  }
  if (codes.codes.empty()) throw UsageError("no codes in " + (sample / "codes.txt").string());
  if (format == "table") std::cout << "Sample store at " << store.BaseUrl() << ", " << codes.codes.size() << " codes\n\n";
  const int status = RunBatchAndShow(codes, AsDataDir(data), (scratch.path() / "result.txt").string(), scratch, format);
  store.Stop();
  return status;
}

std::atomic<bool> serve_stop{false};
extern "C" void OnServeSignal(int) { serve_stop.store(true); }

int Serve(const std::string& sampleOption, int port, int delayMs) {
  const fs::path sample = SampleDir(sampleOption);
  const fs::path root = fs::is_directory(sample / "store") ? sample / "store" : sample;
  SampleStore store(root.string());
  if (!store.Start("127.0.0.1", port)) {
    std::cerr << "mardel: cannot listen on 127.0.0.1:" << port << " (the port is in use, or not ours to take)\n";
    return kExitIncomplete;
  }
  store.SetDelay(std::chrono::milliseconds(delayMs));
  std::signal(SIGINT, &OnServeSignal);
  std::signal(SIGTERM, &OnServeSignal);
  std::cout << "Serving " << root.string() << " at " << store.BaseUrl() << " (Ctrl-C ends)" << std::endl;
  while (!serve_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  store.Stop();
  std::cout << store.RequestCount() << " requests on " << store.ConnectionCount() << " connections" << std::endl;
  return 0;
}

#endif  // TARVO_WITH_SAMPLE_STORE

}  // namespace
}  // namespace tarvo::host

int main(int argc, char** argv) {
  using namespace tarvo::host;
  CLI::App app{"mardel: looks books up through the tarvo plug-in"};
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", "mardel " + std::string(tarvo::identity::kVersion));

  LookupOptions lookup;
  CLI::App* lookupCommand = app.add_subcommand("lookup", "Look codes up through the plug-in beside this program");
  lookupCommand->add_option("--data-dir", lookup.dataDir,
                            "Data directory: dictionaries AuthDB.dat, PubDB.dat, LabelsDB.dat; the plug-in writes "
                            "Temp.html there (default: a temporary folder, no dictionaries)");
  lookupCommand->add_option("--out", lookup.outFile,
                            "Keep the plug-in's output file (Shift-JIS, 68 columns a line); - writes it to stdout "
                            "instead of the report");
  lookupCommand->add_option("--store", lookup.store, "Store base URL (sets TARVO_STORE_URL for the plug-in)");
  lookupCommand
      ->add_option("--min-interval-ms", lookup.minIntervalMs,
                   "Least time between the starts of two requests to the store (sets TARVO_MIN_INTERVAL_MS; "
                   "default: MinIntervalMs in tarvo.ini, else 0)");
  lookupCommand->add_option("--format", lookup.format, "Output: table, json, csv or csl-json")
      ->check(CLI::IsMember({"table", "json", "csv", "csl-json"}));
  lookupCommand->add_option("--codes", lookup.codesFile, "File with one code a line; - reads stdin");
  lookupCommand->add_option("--batches", lookup.batches,
                            "Run the batch this many times in one process; batch k > 1 writes --out FILE.k")
      ->check(CLI::Range(1, 100));
  lookupCommand->add_option("--cache-days", lookup.cacheDays,
                            "Keep the store's pages in the page cache and use them for N days, 1 to 365 (sets "
                            "TARVO_CACHE_DAYS; default: Days in [Cache] of tarvo.ini, else no cache)");
  lookupCommand->add_option("--cache-dir", lookup.cacheDir,
                            "Page cache folder (default: tarvo-cache in --data-dir, else $XDG_CACHE_HOME/tarvo or "
                            "~/.cache/tarvo)");
  lookupCommand->add_flag("--refresh", lookup.refresh, "Fetch every code again and replace its cache entry");
  lookupCommand->add_option("--resume", lookup.resume,
                            "An earlier run's --format json output: look up again only the codes that failed, were "
                            "stopped or not looked up, and print the whole list's JSON with their new rows");
  lookupCommand->add_option("codes", lookup.codes, "ISBN-13, ISBN-10, 18- or 26-character codes; - reads stdin");

  CheckOptions check;
  CLI::App* checkCommand =
      app.add_subcommand("check", "Check codes without the store: line, verdict, reason, ISBN-13 (exit 1: one is invalid)");
  checkCommand->add_option("--format", check.format, "Output: text or json")->check(CLI::IsMember({"text", "json"}));
  checkCommand->add_option("--codes", check.codesFile, "File with one code a line; - reads stdin");
  checkCommand->add_option("codes", check.codes, "Codes to check; - reads stdin");

  CacheOptions cache;
  CLI::App* cacheCommand = app.add_subcommand("cache", "Show the page cache's size (stats) or empty it (clear)");
  cacheCommand->add_option("action", cache.action, "stats or clear")->required()->check(CLI::IsMember({"stats", "clear"}));
  cacheCommand->add_option("--cache-dir", cache.cacheDir, "Page cache folder");
  cacheCommand->add_option("--data-dir", cache.dataDir, "Data directory whose tarvo-cache folder is meant");

  CLI::App* infoCommand = app.add_subcommand("info", "Show what the plug-in reports about itself");

  DoctorOptions doctor;
  CLI::App* doctorCommand = app.add_subcommand(
      "doctor", "Check that the store's pages still hold what the plug-in reads (exit 1: a page yields no title)");
  doctorCommand->add_option("--store", doctor.store, "Store base URL (default: as the plug-in finds it)");
  doctorCommand->add_option("--ini", doctor.ini,
                            "A candidate tarvo.ini: its [Markers] are tried instead of those beside the plug-in");
  doctorCommand->add_option("--data-dir", doctor.dataDir,
                            "Data directory whose author dictionary spells the names, as in a lookup");
  doctorCommand->add_option("--format", doctor.format, "Output: text or json")
      ->check(CLI::IsMember({"text", "json"}));
  doctorCommand->add_option("codes", doctor.codes, "Codes to check (default: the sample codes)");

#if defined(TARVO_WITH_SAMPLE_STORE)
  std::string sampleDir;
  std::string demoFormat = "table";
  int port = 0;
  int delayMs = 0;
  CLI::App* demoCommand = app.add_subcommand("demo", "Look the sample codes up in the bundled sample store");
  demoCommand->add_option("--sample-dir", sampleDir, "Sample folder (store/, data/, codes.txt)");
  demoCommand->add_option("--format", demoFormat, "Output: table, json, csv or csl-json")
      ->check(CLI::IsMember({"table", "json", "csv", "csl-json"}));
  CLI::App* serveCommand = app.add_subcommand("serve", "Serve the sample store on 127.0.0.1 until Ctrl-C");
  serveCommand->add_option("--sample-dir", sampleDir, "Sample folder, or a store folder (search/, product/)");
  serveCommand->add_option("--port", port, "Port (default: any free port)")->check(CLI::Range(0, 65535));
  serveCommand->add_option("--delay-ms", delayMs, "Delay before every answer")->check(CLI::NonNegativeNumber);
#endif

  // A mistyped command is named, with the commands there are (CLI11 would only say that an
  // argument was not expected).
  if (argc > 1 && argv[1][0] != '-') {
    std::string names;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands({})) {
      names += (names.empty() ? "" : ", ") + command->get_name();
      known = known || command->get_name() == argv[1];
    }
    if (!known) {
      std::cerr << "mardel: unknown command \"" << CutForEcho(argv[1]) << "\" (commands: " << names << ")\n";
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kExitUsage;
  }
  try {
    if (lookupCommand->parsed()) return Lookup(lookup);
    if (checkCommand->parsed()) return Check(check);
    if (infoCommand->parsed()) return Info();
    if (cacheCommand->parsed()) return Cache(cache);
    if (doctorCommand->parsed()) return Doctor(doctor);
#if defined(TARVO_WITH_SAMPLE_STORE)
    if (demoCommand->parsed()) return Demo(sampleDir, demoFormat);
    if (serveCommand->parsed()) return Serve(sampleDir, port, delayMs);
#endif
  } catch (const UsageError& e) {
    std::cerr << "mardel: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "mardel: " << e.what() << "\n";
    return 1;
  }
  return kExitUsage;
}
