/*
 * Loads the plug-in and resolves its two entry points, then runs one batch. RunLookup joins the
 * codes into a CRLF list and the plug-in writes its output file. The file is read back, and its
 * rows are matched to the codes in order, using the per-code trace the host functions record.
 * ResetTrace must come before the plug-in call so that the trace holds only this batch.
 */
#include "host/lookup.h"

#include <cstring>

#include "host/comma_text.h"
#include "host/host_functions.h"
#include "sjis/text.h"
#include "platform/platform.h"

namespace tarvo::host {

namespace {

#if defined(_WIN32)
constexpr char kPluginFileName[] = "tarvo.dll";
#else
constexpr char kPluginFileName[] = "libtarvo.so";
#endif

// Each of the five info strings gets a buffer of this size, and the same size is passed to the
// plug-in as its limit.
constexpr int kInfoBufferSize = 256;

// Whether an output row is the book of `code`: the row holds the code as listed, or its ISBN
// part for the forms that carry the second barcode.
bool RowIsCode(const std::vector<std::string>& row, std::string_view code) {
  if (row.empty()) return false;
  const std::string& isbn = row[0];
  if (isbn == code) return true;
  // An 18-character code is compared by its first 10 characters and a 26-character code by its
  // first 13. For example, a 26-character code matches a row whose first field equals that code's
  // first 13 characters.
  if (code.size() == 18) return isbn == code.substr(0, 10);
  if (code.size() == 26) return isbn == code.substr(0, 13);
  return false;
}

CodeStatus NotFoundReason(const CodeTrace& t) {
  // The order of the checks decides the reason. No checked entry means the code was rejected. An
  // unreachable search, or a product page tried but not reached, comes next. Only a product page
  // that was tried, reached and downloaded but gave no row ends as kNoTitle.
  if (t.checked.empty()) return CodeStatus::kInvalidCode;
  if (!t.searchReachable || (t.productTried && !t.productReachable)) return CodeStatus::kUnreachable;
  if (!t.productTried) return CodeStatus::kNoHit;
  if (!t.productDownloaded) return CodeStatus::kProductNotLoaded;
  return CodeStatus::kNoTitle;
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
  // A missing function leaves error_ set, and the message names both entry points because either
  // could be the absent one.
  if (!Loaded()) error_ = "the plug-in " + path + " lacks funcGetInfo or DownlaodFunc";
}

Plugin::~Plugin() { platform::FreeModule(module_); }

Plugin::Info Plugin::GetInfo() const {
  // The buffers start zero-filled, so each string is terminated even where the plug-in writes
  // nothing into it.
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
    case CodeStatus::kProductNotLoaded:
      return "product page could not be downloaded";
    case CodeStatus::kNoTitle:
      return "page without a title";
    case CodeStatus::kNotWritten:
      return "no output file to read it from";
    case CodeStatus::kUnreachable:
      return "store unreachable";
    case CodeStatus::kNotLookedUp:
      return "not looked up (the batch ended before it)";
  }
  return "";
}

bool BatchOutcome::Complete() const {
  for (const CodeOutcome& c : codes) {
    // A batch with an unreached code or an unreachable store is never complete, whether or not the
    // output file could be read.
    if (c.status == CodeStatus::kNotLookedUp || c.status == CodeStatus::kUnreachable) return false;
  }
  return outputWritten;
}

BatchOutcome RunLookup(const Plugin& plugin, const std::string& dataDir, const std::string& outputFile,
                       const std::vector<std::string>& codes) {
  ResetTrace();
  std::string codeList;
  // Every code, the last included, ends with CRLF.
  for (const std::string& code : codes) codeList.append(code).append("\r\n");
  plugin.Lookup(dataDir, outputFile, codeList);
  platform::EndDownloadSession();  // the session of this program's own downloads

  BatchOutcome outcome;
  platform::StatusOr<std::string> output = platform::ReadWholeFile(outputFile);
  outcome.outputWritten = output.ok();
  if (outcome.outputWritten) {
    for (const std::string& line : SplitLines(output.value())) {
      outcome.rows.push_back(SplitCommaText(line));
    }
  }
  const std::vector<CodeTrace>& traces = Trace();
  std::size_t next = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    CodeOutcome& c = outcome.codes.emplace_back();
    c.code = codes[i];
    // A code past the end of the trace was never reached by the plug-in and keeps the status
    // CodeOutcome starts with.
    if (i >= traces.size()) continue;  // not looked up
    // Rows are taken strictly in order. A code takes the next unused row only when it was checked
    // and that row matches it, so an unmatched code leaves the row for later codes. With codes A,
    // B, C and rows for A and C, A takes row 0, B gets a reason, and C takes row 1.
    if (!traces[i].checked.empty() && next < outcome.rows.size() && RowIsCode(outcome.rows[next], codes[i])) {
      c.status = CodeStatus::kFound;
      c.row = next++;
    } else {
      c.status = NotFoundReason(traces[i]);
      // When no output file could be read, kNoTitle becomes kNotWritten, because there were no
      // rows to match.
      if (c.status == CodeStatus::kNoTitle && !outcome.outputWritten) c.status = CodeStatus::kNotWritten;
    }
  }
  return outcome;
}

}  // namespace tarvo::host
