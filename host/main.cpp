// mardel: the stand-in for the host application. It exports the host functions the plug-in
// binds, loads the plug-in found beside it and runs lookups from the command line.
//
//   mardel lookup [--data-dir DIR] [--out FILE|-] [--store URL] [--min-interval-ms N]
//                 [--library off|fallback|readings|both] [--library-url URL]
//                 [--format table|json|csv|csl-json] [--batches N] [CODE... | --codes FILE|- | -]
//                 [--cache-days N] [--cache-dir DIR] [--refresh] [--resume FILE.json]
//   mardel cache stats|clear [--cache-dir DIR | --data-dir DIR]
//   mardel check [--format text|json] [CODE... | --codes FILE|- | -]   (offline)
//   mardel info
//   mardel doctor [--store URL] [--library off|fallback|readings|both] [--library-url URL]
//                 [--ini FILE] [--data-dir DIR] [--format text|json] [CODE...]
//   mardel demo [--sample-dir DIR] [--format ...]   (the bundled sample store and codes)
//   mardel serve [--port N] [--delay-ms N] [--sample-dir DIR]
//
// Exit status: 0 when every code was looked up (doctor: every page yields a title), 1 when the
// batch could not run or ended early, when a page of a code could not be downloaded, or when the
// output file could not be written (doctor: a page yields no title, or an answer of the library
// cannot be read; check: a code is invalid); 2 on
// bad usage. Ctrl-C stops the running batch (host/basics/stop_request.h); a second Ctrl-C or
// SIGTERM ends mardel after that batch has written its books, with its report, status 1.
//
// Each command is a file of its own in commands/; this file only adds them and runs the one given.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "abi/identity.h"
#include "host/basics/code_list.h"
#include "host/commands/command.h"

int main(int argc, char** argv) {
  using namespace tarvo::host;
  CLI::App app{"mardel: looks books up through the tarvo plug-in"};
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", "mardel " + std::string(tarvo::identity::kVersion));
  // In the order the help lists them.
  const std::vector<Command> commands = {AddLookupCommand(app), AddCheckCommand(app), AddCacheCommand(app),
                                         AddInfoCommand(app), AddDoctorCommand(app),
#if defined(TARVO_WITH_SAMPLE_STORE)
                                         AddDemoCommand(app), AddServeCommand(app)
#endif
  };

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
    for (const Command& command : commands) {
      if (command.app->parsed()) return command.run();
    }
  } catch (const UsageError& e) {
    std::cerr << "mardel: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "mardel: " << e.what() << "\n";
    return 1;
  }
  return kExitUsage;
}
