// `mardel doctor`: whether the store's pages still hold what the plug-in reads, checked with the
// plug-in's own fetch step and parser, and while the library is on what its answers carry
// (host/doctor/doctor.h, which links the store and library layers).
#include "host/commands/command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "files/file_names.h"
#include "host/basics/code_list.h"
#include "host/basics/isbn.h"
#include "host/basics/temp_folder.h"
#include "host/commands/command_support.h"
#include "host/doctor/doctor.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

// Bound to the doctor's command-line options; codes holds the raw arguments until they are parsed.
struct DoctorOptions {
  std::string store;
  LibraryOptions library;
  std::string ini;  // a candidate tarvo.ini whose [Markers] are tried instead of the installed one
  std::string dataDir;
  std::string format = "text";
  std::vector<std::string> codes;
};

int Doctor(const DoctorOptions& o) {
  // Both options are set in the environment before any check runs, so the doctor sees them.
  UseStoreOption(o.store);
  UseLibraryOptions(o.library);
  if (!o.dataDir.empty() && !fs::is_directory(o.dataDir)) throw UsageError("no data directory " + o.dataDir);
  CodeList list;
  // Each argument is read as its own list with its lines not counted, so an error names "argument
  // k".
  for (std::size_t k = 0; k < o.codes.size(); ++k) AddCodes(o.codes[k], "argument " + std::to_string(k + 1), list, false);
  // With no arguments, the sample's codes.txt is used, found the way SampleDir finds it.
  if (o.codes.empty()) {
    const fs::path sampleCodes = SampleDir("") / "codes.txt";
    if (!platform::FileExists(sampleCodes.string())) throw UsageError("no codes given and no " + sampleCodes.string());
    AddCodes(ReadFileText(sampleCodes.string()), sampleCodes.string(), list);
  }
  const std::vector<std::string>& codes = list.codes;
  if (codes.empty()) throw UsageError("no codes to check");
  // Codes are held in Shift-JIS, so each is converted to UTF-8 for ExplainBookCode and the
  // message; the first invalid code ends the command before any page is fetched.
  for (const std::string& code : codes) {
    const std::string typed = platform::Cp932ToUtf8(code);
    if (const CodeVerdict verdict = ExplainBookCode(typed); !verdict.Valid()) {
      throw UsageError("not a book code: " + CutForEcho(typed) + ": " + verdict.reason);
    }
  }
  // A missing --ini file is refused here, before the doctor runs.
  if (!o.ini.empty() && !platform::FileExists(o.ini)) throw UsageError("no settings file " + o.ini);
  // Warnings go to stderr so that JSON output on stdout stays parseable.
  std::cerr << SettingWarnings();
  TempFolder pages;
  // The data folder is passed with a trailing separator, or as an empty string when none was
  // given.
  const DoctorReport report = RunDoctorBeside(platform::ExecutableFolder(), o.ini, codes, pages.path().string(),
                                              o.dataDir.empty() ? "" : AsDataDir(o.dataDir));
  std::cout << (o.format == "json" ? FormatDoctorJson(report) : FormatDoctorText(report));
  // The exit status is 0 only when every page yields a title and every library answer was read.
  return report.EveryPageYieldsATitle() && report.EveryLibraryAnswerRead() ? 0 : kExitIncomplete;
}

}  // namespace

Command AddDoctorCommand(CLI::App& app) {
  auto o = std::make_shared<DoctorOptions>();
  CLI::App* command = app.add_subcommand(
      "doctor",
      "Check that the store's pages still hold what the plug-in reads, and the library's answers while it is on "
      "(exit 1: a page yields no title, or an answer of the library cannot be read)");
  command->add_option("--store", o->store, "Store base URL (default: as the plug-in finds it)");
  AddLibraryOptions(*command, o->library);
  command->add_option("--ini", o->ini,
                      std::string("A candidate ") + kPluginSettingsFile +
                          ": its [Markers] are tried instead of those beside the plug-in");
  command->add_option("--data-dir", o->dataDir,
                      "Data directory whose author dictionary spells the names, as in a lookup");
  command->add_option("--format", o->format, "Output: text or json")->check(CLI::IsMember({"text", "json"}));
  // Codes given here are read as arguments, each code's line being 0.
  command->add_option("codes", o->codes, "Codes to check (default: the sample codes)");
  return {command, [o] { return Doctor(*o); }};
}

}  // namespace tarvo::host
