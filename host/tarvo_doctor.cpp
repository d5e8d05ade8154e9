// tarvo-doctor: `mardel doctor` for the people who run the plug-in, a console program shipped
// beside it. It checks the store the way the plug-in beside it would: the store address, the
// interval and the [Markers] of the tarvo.ini in its own folder, the plug-in's own downloads,
// fetch step and page parser; and while that tarvo.ini's [Library] is on, the library's answers
// for the same codes, read by the plug-in's own reader.
//
//   tarvo-doctor [--ini FILE] [--format text|json] CODE...
//
// The text report is printed in the console's code page; --format json writes UTF-8. Exit
// status: 0 when every page yields a title (and every answer of the library was read), 1 when
// one does not (or the check could not run), 2 on bad usage.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "files/file_names.h"
#include "host/basics/code_list.h"
#include "host/doctor/doctor.h"
#include "host/basics/isbn.h"
#include "host/basics/temp_folder.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace tarvo;
  using namespace tarvo::host;
  CLI::App app{"tarvo-doctor: checks that the store's pages still hold what the tarvo plug-in beside it reads, "
               "and the library's answers while its tarvo.ini turns the library on"};
  std::string ini;
  std::string format = "text";
  std::vector<std::string> arguments;
  app.add_option("--ini", ini,
                 std::string("A candidate ") + tarvo::kPluginSettingsFile +
                     ": its [Markers] are tried instead of those beside this program");
  app.add_option("--format", format, "Output: text (in the console's code page) or json (UTF-8)")
      ->check(CLI::IsMember({"text", "json"}));
  app.add_option("codes", arguments, "ISBN-13, ISBN-10, 18- or 26-character codes")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  try {
    std::vector<std::string> codes;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
      for (std::string& code : CodesOfList(arguments[k], "argument " + std::to_string(k + 1))) {
        if (CheckBookCode(code).empty()) {
          std::cerr << "tarvo-doctor: not a book code: " << CutForEcho(code) << "\n";
          return 2;
        }
        codes.push_back(std::move(code));
      }
    }
    if (!ini.empty() && !platform::FileExists(ini)) {
      std::cerr << "tarvo-doctor: no settings file " << ini << "\n";
      return 2;
    }
    TempFolder pages;
    const DoctorReport report = RunDoctorBeside(platform::ExecutableFolder(), ini, codes, pages.path().string(), "");
    std::cout << (format == "json" ? FormatDoctorJson(report) : platform::Utf8ToConsoleText(FormatDoctorText(report)));
    std::cout.flush();
    return report.EveryPageYieldsATitle() && report.EveryLibraryAnswerRead() ? 0 : 1;
  } catch (const CodeListError& e) {
    std::cerr << "tarvo-doctor: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tarvo-doctor: " << e.what() << "\n";
    return 1;
  }
}
