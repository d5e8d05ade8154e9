// A command of mardel: each adds its subcommand, with its options, to the program's command line
// and runs once that line has been parsed. main.cpp adds them in the order the help lists them.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>

namespace tarvo::host {

// Exit statuses beside 0: the batch or check did not succeed; bad usage.
inline constexpr int kExitIncomplete = 1;
inline constexpr int kExitUsage = 2;

// A usage error: shown as "mardel: <message>", exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Command {
  CLI::App* app;             // the subcommand, parsed() once given
  std::function<int()> run;  // its exit status; may throw UsageError or any std::exception
};

Command AddLookupCommand(CLI::App& app);
Command AddCheckCommand(CLI::App& app);
Command AddCacheCommand(CLI::App& app);  // links the store layer, for its page cache
Command AddInfoCommand(CLI::App& app);
Command AddDoctorCommand(CLI::App& app);  // links the store layer, for the plug-in's parser
#if defined(TARVO_WITH_SAMPLE_STORE)
Command AddDemoCommand(CLI::App& app);
Command AddServeCommand(CLI::App& app);
#endif

}  // namespace tarvo::host
