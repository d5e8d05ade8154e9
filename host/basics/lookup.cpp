#include "host/basics/lookup.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "host/basics/columns.h"
#include "host/basics/comma_text.h"
#include "host/basics/host_functions.h"
#include "host/basics/isbn.h"
#include "record/lookup_report.h"
#include "sjis/text.h"
#include "platform/platform.h"
#include "settings/table.h"

namespace tarvo::host {

namespace {

#if defined(_WIN32)
constexpr char kPluginFileName[] = "tarvo.dll";
#else
constexpr char kPluginFileName[] = "libtarvo.so";
#endif

constexpr int kInfoBufferSize = 256;

// Whether an output row is the book of `code`: the row holds the code as listed, or its ISBN
// part for the forms that carry the second barcode.
bool RowIsCode(const std::vector<std::string>& row, std::string_view code) {
  if (row.empty()) return false;
  const std::string& isbn = row[0];
  if (isbn == code) return true;
  if (code.size() == 18) return isbn == code.substr(0, 10);
  if (code.size() == 26) return isbn == code.substr(0, 13);
  return false;
}

// What the plug-in reported of a code whose page could not be downloaded.
struct ReportedFailure {
  std::string page;   // kSearchPage or kProductPage
  std::string cause;  // UTF-8; empty when the plug-in did not know it
};

// The plug-in's report of a batch (record/lookup_report.h), by position in the code list (from 0).
struct Report {
  bool present = false;              // the plug-in wrote one
  std::vector<std::size_t> found;    // in the order of the result lines
  std::vector<BookRecord> records;   // by found book
  std::map<std::size_t, ReportedFailure> failures;
  std::map<std::size_t, std::string> libraryFailures;  // the cause (UTF-8), naming the library
  std::optional<std::size_t> stopped;
  std::map<std::size_t, CodeStatus> notFound;  // kNoHit or kNoTitle
  std::vector<bool> cached;                    // by position
  bool resultNotWritten = false;               // whatever is at the output path is not this batch's
};

// The report's text, if the plug-in wrote one.
std::optional<std::string> ReadReportFile(const std::string& reportFile) {
  if (reportFile.empty()) return std::nullopt;
  platform::StatusOr<std::string> text = platform::ReadRegularFile(reportFile, kMaxReportBytes);
  if (!text.ok() && text.status().kind() == platform::StatusKind::kNotFound) return std::nullopt;
  if (!text.ok()) {
    throw std::runtime_error("cannot read the plug-in's report " + reportFile + ": " + text.status().detail());
  }
  return std::move(text.value());
}

Report ReadReport(const std::optional<std::string>& text, std::size_t codeCount, const std::string& reportFile) {
  Report report;
  if (!text) return report;
  LookupReport parsed = ParseLookupReport(*text, codeCount);
  if (!parsed.error.empty()) {
    throw std::runtime_error("the plug-in's report " + reportFile + " is not as the plug-in writes it: " +
                             parsed.error);
  }
  report.present = true;
  for (std::size_t position : parsed.found) report.found.push_back(position - 1);
  report.records = std::move(parsed.records);
  for (LookupReport::Outcome& o : parsed.outcomes) {
    if (o.what == kNoHitCode || o.what == kNoTitleCode) {
      report.notFound[o.position - 1] = o.what == kNoHitCode ? CodeStatus::kNoHit : CodeStatus::kNoTitle;
    } else if (o.what == kLibraryFailed) {
      report.libraryFailures[o.position - 1] = platform::Cp932ToUtf8(o.text);
    } else {
      report.failures[o.position - 1] = {o.what, platform::Cp932ToUtf8(o.text)};
    }
  }
  if (parsed.stopped != 0) report.stopped = parsed.stopped - 1;
  report.cached.assign(codeCount, false);
  for (std::size_t position : parsed.cached) report.cached[position - 1] = true;
  report.resultNotWritten = parsed.resultNotWritten;
  return report;
}

void SetNotFoundReason(const CodeTrace& t, const ReportedFailure* reported, CodeOutcome& c) {
  c.status = CodeStatus::kNoTitle;
  if (t.checked.empty()) {
    c.status = CodeStatus::kInvalidCode;
    c.cause = ExplainBookCode(platform::Cp932ToUtf8(c.code)).reason;
  } else if (reported != nullptr && reported->page == kSearchPage) {
    c.status = CodeStatus::kSearchNotLoaded;
    c.cause = reported->cause;
  } else if (!t.searchReachable) {
    c.status = CodeStatus::kUnreachable;
    c.cause = t.unreachable;
  } else if (t.productTried && (!t.productReachable || !t.productDownloaded)) {
    // This program's own words first: it made the download, the plug-in only saw its result.
    c.status = CodeStatus::kProductNotLoaded;
    c.cause = !t.productReachable ? "address not reachable" : t.productCause;
    if (c.cause.empty() && reported != nullptr) c.cause = reported->cause;
  } else if (!t.productTried) {
    c.status = CodeStatus::kNoHit;
  }
}

}  // namespace

std::string DefaultPluginPath() {
  return platform::ExecutableFolder() + platform::PathSeparator() + kPluginFileName;
}

Plugin::Plugin(const std::string& path) {
  platform::StatusOr<platform::ModuleHandle> module = platform::LoadLibraryAt(path);
  if (!module.ok()) {
    error_ = "cannot load the plug-in " + path;
    return;
  }
  module_ = module.value();
  getInfo_ = reinterpret_cast<FuncGetInfoType>(platform::FindFunction(module_, "funcGetInfo"));
  lookup_ = reinterpret_cast<DownlaodFuncType>(platform::FindFunction(module_, "DownlaodFunc"));
  if (!Loaded()) error_ = "the plug-in " + path + " lacks funcGetInfo or DownlaodFunc";
}

Plugin::~Plugin() { platform::FreeModule(module_); }

Plugin::Info Plugin::GetInfo() const {
  char buffers[5][kInfoBufferSize] = {};
  getInfo_(0, buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], kInfoBufferSize);
  return {buffers[0], buffers[1], buffers[2], buffers[3], buffers[4]};
}

void Plugin::Lookup(const std::string& dataDir, const std::string& outputFile, const std::string& codeList) const {
  lookup_(dataDir.c_str(), outputFile.c_str(), codeList.c_str());
}

std::string_view StatusText(CodeStatus status) {
  switch (status) {
    case CodeStatus::kFound:
      return "found";
    case CodeStatus::kInvalidCode:
      return "invalid code";
    case CodeStatus::kNoHit:
      return "no hit in the store";
    case CodeStatus::kSearchNotLoaded:
      return "search page could not be downloaded";
    case CodeStatus::kProductNotLoaded:
      return "product page could not be downloaded";
    case CodeStatus::kNoTitle:
      return "page without a title";
    case CodeStatus::kNotWritten:
      return "no output file to read it from";
    case CodeStatus::kUnreachable:
      return "store unreachable";
    case CodeStatus::kLibraryFailed:
      return "the store gave no book and the library could not answer";
    case CodeStatus::kStopped:
      return "stopped";
    case CodeStatus::kNotLookedUp:
      return "not looked up (the batch ended before it)";
  }
  return "";
}

std::string_view StatusWord(CodeStatus status) {
  switch (status) {
    case CodeStatus::kFound:
      return "found";
    case CodeStatus::kInvalidCode:
      return "invalid";
    case CodeStatus::kNoHit:
      return "no-hit";
    case CodeStatus::kNoTitle:
      return "no-title";
    case CodeStatus::kStopped:
      return "stopped";
    case CodeStatus::kNotLookedUp:
      return "not-looked-up";
    case CodeStatus::kSearchNotLoaded:
    case CodeStatus::kProductNotLoaded:
    case CodeStatus::kNotWritten:
    case CodeStatus::kUnreachable:
    case CodeStatus::kLibraryFailed:
      break;
  }
  return "failed";
}

std::string CodeOutcome::Reason() const {
  std::string reason(StatusText(status));
  if (status == CodeStatus::kInvalidCode && line > 0) reason += " (line " + std::to_string(line) + ")";
  if (!cause.empty()) reason += ": " + cause;
  return reason;
}

bool BatchOutcome::Complete() const {
  for (const CodeOutcome& c : codes) {
    switch (c.status) {
      case CodeStatus::kNotLookedUp:
      case CodeStatus::kStopped:
      case CodeStatus::kUnreachable:
      case CodeStatus::kSearchNotLoaded:
      case CodeStatus::kProductNotLoaded:
      case CodeStatus::kLibraryFailed:
        return false;
      default:
        break;
    }
  }
  return outputWritten;
}

bool BatchOutcome::Ran() const {
  return std::any_of(codes.begin(), codes.end(), [](const CodeOutcome& c) {
    return c.status != CodeStatus::kNotLookedUp && c.status != CodeStatus::kUnreachable &&
           c.status != CodeStatus::kStopped;
  });
}

BatchOutcome RunLookup(const Plugin& plugin, const std::string& dataDir, const std::string& outputFile,
                       const std::vector<std::string>& codes, const std::string& reportFile) {
  ResetTrace();
  std::string codeList;
  for (const std::string& code : codes) codeList.append(code).append("\r\n");
  if (!reportFile.empty()) {
    (void)platform::RemoveFile(reportFile);  // a batch that ends before its codes writes none
    platform::SetEnvironmentValue(Setting(kLookupReportSetting).variable, reportFile);
  }
  plugin.Lookup(dataDir, outputFile, codeList);
  platform::EndDownloadSession();  // the session of this program's own downloads
  if (!reportFile.empty()) platform::SetEnvironmentValue(Setting(kLookupReportSetting).variable, "");
  const std::optional<std::string> report = ReadReportFile(reportFile);
  platform::StatusOr<std::string> output = platform::ReadWholeFile(outputFile);
  return OutcomeOfBatch(codes, Trace(), report,
                        output.ok() ? std::optional<std::string>(std::move(output.value())) : std::nullopt, reportFile);
}

BatchOutcome OutcomeOfBatch(const std::vector<std::string>& codes, const std::vector<CodeTrace>& traces,
                            const std::optional<std::string>& reportText, const std::optional<std::string>& output,
                            const std::string& reportFile) {
  const Report report = ReadReport(reportText, codes.size(), reportFile);
  BatchOutcome outcome;
  // A file the plug-in could not replace (a read-only folder) still holds what was there before:
  // never read as this batch's books.
  outcome.outputWritten = output.has_value() && !report.resultNotWritten;
  if (outcome.outputWritten) {
    for (const std::string& line : SplitLines(*output)) {
      outcome.rows.push_back(SplitCommaText(line));
    }
  }
  // Each result line is the record the plug-in reported beside it, in the same order.
  for (std::size_t k = 0; k < outcome.rows.size(); ++k) {
    outcome.records.push_back(k < report.records.size() ? report.records[k] : RecordOfRow(outcome.rows[k]));
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    CodeOutcome& c = outcome.codes.emplace_back();
    c.code = codes[i];
    c.cached = i < report.cached.size() && report.cached[i];
    const auto foundAt = std::find(report.found.begin(), report.found.end(), i);
    if (report.stopped == i) {
      c.status = CodeStatus::kStopped;  // whatever its trace shows: the stop cut it short
    } else if (i >= traces.size()) {
      continue;  // not looked up
    } else if (report.present ? foundAt != report.found.end()
                              : !traces[i].checked.empty() && next < outcome.rows.size() &&
                                    RowIsCode(outcome.rows[next], codes[i])) {
      // The plug-in's report ties each result line to a position; without one (a plug-in that
      // wrote none), the lines are matched to the codes by their text, in order.
      c.row = report.present ? static_cast<std::size_t>(foundAt - report.found.begin()) : next++;
      c.status = c.row < outcome.rows.size() ? CodeStatus::kFound : CodeStatus::kNotWritten;
    } else if (const auto library = report.libraryFailures.find(i);
               library != report.libraryFailures.end() && !traces[i].checked.empty()) {
      // Whatever the store did (no hit, a page without a title, a failure), the library had the
      // last word for this code.
      c.status = CodeStatus::kLibraryFailed;
      c.cause = library->second;
    } else if (const auto notFound = report.notFound.find(i); notFound != report.notFound.end()) {
      // The plug-in read the page (a page from the cache leaves no trace of a download here).
      c.status = traces[i].checked.empty() ? CodeStatus::kInvalidCode : notFound->second;
      if (c.status == CodeStatus::kNoTitle && !outcome.outputWritten) c.status = CodeStatus::kNotWritten;
    } else {
      const auto failure = report.failures.find(i);
      SetNotFoundReason(traces[i], failure != report.failures.end() ? &failure->second : nullptr, c);
      if (c.status == CodeStatus::kNoTitle && !outcome.outputWritten) c.status = CodeStatus::kNotWritten;
    }
  }
  return outcome;
}

}  // namespace tarvo::host
