// `mardel demo`: the sample codes looked up in the bundled sample store, with the sample
// dictionaries, as `mardel lookup` would show them.
#include "host/commands/command.h"

#include <filesystem>
#include <iostream>
#include <string>

#include "settings/store_setting.h"
#include "host/basics/temp_folder.h"
#include "host/commands/batch_run.h"
#include "host/commands/command_support.h"
#include "host/sample/sample_store.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

// Bound to the demo's command-line options; with no --format, the report is a table.
struct DemoOptions {
  std::string sampleDir;
  std::string format = "table";
};

int Demo(const std::string& sampleOption, const std::string& format) {
  const fs::path sample = SampleDir(sampleOption);
  // The store folder is checked before any server is started, so a missing sample is a usage
  // error.
  if (!fs::is_directory(sample / "store")) throw UsageError("no sample store in " + sample.string());
  SampleStore store((sample / "store").string());
  // Failing to start the store gives exit 1, not a usage error.
  if (!store.Start()) {
    std::cerr << "mardel: cannot start the sample store on 127.0.0.1\n";
    return kExitIncomplete;
  }
  // The plug-in that RunBatchAndShow loads then reads the sample store's URL from this variable.
  platform::SetEnvironmentValue(kStoreUrlVariable, store.BaseUrl());

  TempFolder scratch;  // the sample dictionaries are copied, as the plug-in writes Temp.html there
  const fs::path data = scratch.path() / "data";
  // The data folder is created even when the sample has none to copy.
  fs::create_directory(data);
  if (fs::is_directory(sample / "data")) fs::copy(sample / "data", data, fs::copy_options::recursive);
  CodeList codes;
  // With no codes.txt the list stays empty and the check below ends the command.
  if (platform::FileExists((sample / "codes.txt").string())) {
    AddCodes(ReadFileText((sample / "codes.txt").string()), (sample / "codes.txt").string(), codes);
  }
  if (codes.codes.empty()) throw UsageError("no codes in " + (sample / "codes.txt").string());
  // The heading is printed only before a table, so JSON and CSV output on stdout stays
  // machine-readable.
  if (format == "table") std::cout << "Sample store at " << store.BaseUrl() << ", " << codes.codes.size() << " codes\n\n";
  // The demo runs a single batch, with its result file in the scratch folder.
  const int status = RunBatchAndShow(codes, AsDataDir(data), (scratch.path() / kResultFileName).string(), scratch, format);
  store.Stop();
  return status;
}

}  // namespace

Command AddDemoCommand(CLI::App& app) {
  auto o = std::make_shared<DemoOptions>();
  CLI::App* command = app.add_subcommand("demo", "Look the sample codes up in the bundled sample store");
  command->add_option("--sample-dir", o->sampleDir, "Sample folder (store/, data/, codes.txt)");
  command->add_option("--format", o->format, "Output: table, json, csv or csl-json")
      ->check(CLI::IsMember({"table", "json", "csv", "csl-json"}));
  return {command, [o] { return Demo(o->sampleDir, o->format); }};
}

}  // namespace tarvo::host
