/*
 * Runs a lookup batch one or more times with one loaded plug-in, and shows each batch's outcome.
 * For each batch it picks the output file, opens a stop scope, keeps the text of any file already
 * there, runs RunLookup, closes the scope, then copies each listed code's line number into the
 * outcome. When the batch did not run, the kept text is written back. Then the report, or the raw
 * output file, goes to stdout and the summary goes to stdout or stderr. The status becomes 1 once
 * any batch is incomplete, and a stop request ends the run with 1.
 */
#include "host/commands/batch_run.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "host/basics/lookup.h"
#include "host/basics/stop_request.h"
#include "host/commands/command.h"
#include "host/formats/csl_json.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

// Any format other than json, csl-json or csv, "table" included, falls through to the table.
std::string Render(const BatchOutcome& outcome, const std::string& format) {
  if (format == "json") return FormatJson(outcome);
  if (format == "csl-json") return FormatCslJson(outcome);
  if (format == "csv") return FormatCsv(outcome);
  return FormatTable(outcome);
}

}  // namespace

int RunBatchAndShow(const CodeList& list, const std::string& dataDir, const std::string& outFile,
                    const TempFolder& scratch, const std::string& format, int batches, bool outToStdout,
                    const ResumedRows* resumed) {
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
    // Batch 1 writes outFile itself; with outFile "r.txt" and three batches, the files are r.txt,
    // r.txt.2 and r.txt.3.
    const std::string file = k == 1 ? outFile : outFile + "." + std::to_string(k);
    // When the scope cannot begin, the run ends before this batch's file is read or written, and
    // the reports of earlier batches stay shown.
    if (!BeginBatchStopScope()) {
      std::cerr << "mardel: stopped\n";
      return kExitIncomplete;
    }
    // The plug-in deletes the output file as the batch starts: an existing one is kept aside and
    // put back when the batch could not run, so that only a batch that ran replaces it.
    std::optional<std::string> kept;
    if (fs::is_regular_file(file)) {
      // A file that exists but cannot be read is not kept, so it cannot be put back either.
      if (platform::StatusOr<std::string> text = platform::ReadWholeFile(file); text.ok()) kept = std::move(text.value());
    }
    BatchOutcome outcome = RunLookup(plugin, dataDir, file, codes, (scratch.path() / kLookupReportFileName).string());
    EndBatchStopScope();
    // Outcome codes and listed codes are matched by position, and the bound on both sizes leaves
    // any surplus entries on either side untouched.
    for (std::size_t i = 0; i < outcome.codes.size() && i < list.listed.size(); ++i) {
      outcome.codes[i].line = list.listed[i].line;
    }
    // The restore happens only when a file existed before and the outcome says the batch did not
    // run; a failed restore is reported but leaves the status as it is.
    if (kept && !outcome.Ran()) {
      if (const platform::Status back = platform::ReplaceFileWhole(file, *kept); back.ok()) {
        std::cerr << "mardel: " << file << " kept as it was: the batch could not run\n";
      } else {
        std::cerr << "mardel: cannot put " << file << " back: " << back.detail() << "\n";
      }
    }
    if (outToStdout) {
      // The file is copied as it now stands, new or restored; an unreadable file prints nothing
      // here.
      if (platform::StatusOr<std::string> text = platform::ReadWholeFile(file); text.ok()) std::cout << text.value();
    } else {
      std::cout << (resumed != nullptr ? FormatResumedJson(*resumed, outcome) : Render(outcome, format));
    }
    (format == "table" && !outToStdout ? std::cout : std::cerr) << FormatSummary(outcome);
    std::cout.flush();
    if (!outcome.outputWritten) std::cerr << "mardel: the plug-in wrote no output file\n";
    // The status is never reset, so one incomplete batch makes the whole run exit 1.
    if (!outcome.Complete()) status = kExitIncomplete;
    if (QuitRequested()) {  // a second Ctrl-C or SIGTERM: the batch has written what it found
      std::cerr << "mardel: stopped\n";
      return kExitIncomplete;
    }
  }
  return status;
}

}  // namespace tarvo::host
