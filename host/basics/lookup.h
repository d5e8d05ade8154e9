// Running the plug-in from the host program: loading it, one batch, and reading its output back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/abi.h"
#include "host/basics/host_functions.h"
#include "record/book_record.h"

namespace tarvo::host {

// The plug-in's file beside the host program.
std::string DefaultPluginPath();

// The loaded plug-in library with both entry points found.
class Plugin {
 public:
  explicit Plugin(const std::string& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool Loaded() const { return getInfo_ != nullptr && lookup_ != nullptr; }
  const std::string& Error() const { return error_; }

  struct Info {  // Shift-JIS texts, as funcGetInfo reports them
    std::string funcName, title, author, version, code;
  };
  Info GetInfo() const;
  // One batch: `dataDir` ends in a path separator, `codeList` holds one code a line.
  void Lookup(const std::string& dataDir, const std::string& outputFile, const std::string& codeList) const;

 private:
  void* module_ = nullptr;
  FuncGetInfoType getInfo_ = nullptr;
  DownlaodFuncType lookup_ = nullptr;
  std::string error_;
};

// What became of one code, as far as the host can tell from the plug-in's calls.
enum class CodeStatus {
  kFound,
  kInvalidCode,        // the code check refused it
  kNoHit,              // the search page named no product
  kSearchNotLoaded,    // the search page could not be downloaded (or saved); the cause says why
  kProductNotLoaded,   // the product page could not be downloaded; the cause says why
  kNoTitle,            // the page had no title
  kNotWritten,         // the page was read, but the plug-in wrote no output file to show it
  kUnreachable,        // the store could not be reached; the batch ended here
  kLibraryFailed,      // the store gave no book, and the library's catalogue could not answer; the cause says why
  kStopped,            // the user's stop ended the batch during this code
  kNotLookedUp,        // the batch ended (stopped, or failed) before this code
};
std::string_view StatusText(CodeStatus status);
// The status as one word for a script: found, no-hit, no-title, invalid, failed, stopped or
// not-looked-up.
std::string_view StatusWord(CodeStatus status);

struct CodeOutcome {
  std::string code;
  CodeStatus status = CodeStatus::kNotLookedUp;
  std::string cause;    // why a page could not be downloaded, why the library could not answer, or why
                        // the code is invalid (UTF-8)
  std::size_t row = 0;  // the row of a found code (kNotWritten: the row it would have had)
  bool cached = false;  // its page came without a request: from the page cache, or the same code before
  std::size_t line = 0;  // the code's line in its list (0: not from a list), set by the caller
  std::string Reason() const;  // the status in words, with the cause
};

struct BatchOutcome {
  bool outputWritten = false;
  std::vector<std::vector<std::string>> rows;  // the output file's lines, kColumnCount Shift-JIS columns each
  // By row: the record the plug-in built and reported (record/lookup_report.h); for a plug-in that
  // reported none, the record the row holds (RecordOfRow). Every format reads the book from here.
  std::vector<BookRecord> records;
  std::vector<CodeOutcome> codes;              // in the order given
  // Every code was looked up: none was left out when the batch ended early, and none lost a page
  // that could not be downloaded.
  bool Complete() const;
  // Some code was looked up: the batch got past its start (the store reached, the data folder
  // taken) and was not stopped before its first code.
  bool Ran() const;
};

// Runs one batch of `codes` (Shift-JIS, one per item) and reads the output file back. With a
// `reportFile` (a path in a folder of this program's own), the plug-in reports there what became of
// each code and the record of each book (record/lookup_report.h); a report that the plug-in does
// not write (too large, or a line it does not write) raises std::runtime_error, saying where.
BatchOutcome RunLookup(const Plugin& plugin, const std::string& dataDir, const std::string& outputFile,
                       const std::vector<std::string>& codes, const std::string& reportFile = "");

// What RunLookup makes of a batch once the plug-in has returned: the traces of its calls to the
// host functions, the text of its report (none: it wrote none) and of the output file (none: it
// could not be read). `reportFile` names the report in the error raised for one that the plug-in
// does not write.
BatchOutcome OutcomeOfBatch(const std::vector<std::string>& codes, const std::vector<CodeTrace>& traces,
                            const std::optional<std::string>& reportText, const std::optional<std::string>& output,
                            const std::string& reportFile = "");

}  // namespace tarvo::host
