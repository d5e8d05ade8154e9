// A lookup as mardel runs it: the plug-in beside the program loaded once for a batch or more,
// each batch's books and outcome shown. `mardel lookup` and `mardel demo` run it.
#pragma once

#include <string>

#include "host/basics/temp_folder.h"
#include "host/commands/command_support.h"
#include "host/formats/report.h"

namespace tarvo::host {

// The files of a batch in mardel's own temporary folder: the output file when no --out is
// given, and the lookup report the plug-in writes for mardel (record/lookup_report.h).
inline constexpr char kResultFileName[] = "result.txt";
inline constexpr char kLookupReportFileName[] = "failures.txt";

// Runs the batch `batches` times in this process with the plug-in loaded once, as the host runs
// batch after batch, and shows each. Batch k > 1 writes `outFile` + "." + k. The summary goes to
// stdout after a table, to stderr after JSON or CSV (so that stdout stays machine-readable).
// With `outToStdout` the output file (in `scratch`) is copied to stdout instead of the report;
// with `resumed` the report is the earlier JSON with these codes' new rows.
int RunBatchAndShow(const CodeList& list, const std::string& dataDir, const std::string& outFile,
                    const TempFolder& scratch, const std::string& format, int batches = 1, bool outToStdout = false,
                    const ResumedRows* resumed = nullptr);

}  // namespace tarvo::host
