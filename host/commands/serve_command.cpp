// `mardel serve`: the sample store on 127.0.0.1, and the library's stand-in beside it, until Ctrl-C.
#include "host/commands/command.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "host/commands/command_support.h"
#include "host/sample/library_stand_in.h"
#include "host/sample/sample_store.h"

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

// Options filled by CLI11 while parsing. A port of 0 lets the store take any free port, and the
// delay is applied before every answer.
struct ServeOptions {
  std::string sampleDir;
  int port = 0;
  int delayMs = 0;
};

// Written only by the signal handler and polled by Serve's loop every 100 ms; atomic, so the store
// made in the handler is seen by the main thread.
std::atomic<bool> serve_stop{false};
extern "C" void OnServeSignal(int) { serve_stop.store(true); }

int Serve(const std::string& sampleOption, int port, int delayMs) {
  const fs::path sample = SampleDir(sampleOption);
  // A folder holding a store/ subfolder serves that subfolder, and any other folder is served as
  // it is, so --sample-dir accepts either.
  const fs::path root = fs::is_directory(sample / "store") ? sample / "store" : sample;
  SampleStore store(root.string());
  // If the store cannot listen, Serve returns before any signal handler is installed.
  if (!store.Start("127.0.0.1", port)) {
    std::cerr << "mardel: cannot listen on 127.0.0.1:" << port << " (the port is in use, or not ours to take)\n";
    return kExitIncomplete;
  }
  store.SetDelay(std::chrono::milliseconds(delayMs));
  // The handlers are installed only once the store listens, so Ctrl-C then ends the loop, letting
  // Stop and the counts still run.
  std::signal(SIGINT, &OnServeSignal);
  std::signal(SIGTERM, &OnServeSignal);
  std::cout << "Serving " << root.string() << " at " << store.BaseUrl() << " (Ctrl-C ends)" << std::endl;
  std::cout << "The library's stand-in at " << store.BaseUrl() << kLibraryPath << ", its faults under "
            << store.BaseUrl() << kLibraryFaultPrefix << "<fault>" << kLibraryPath << std::endl;
  while (!serve_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  store.Stop();
  std::cout << store.RequestCount() << " requests on " << store.ConnectionCount() << " connections" << std::endl;
  return 0;
}

}  // namespace

Command AddServeCommand(CLI::App& app) {
  auto o = std::make_shared<ServeOptions>();
  CLI::App* command =
      app.add_subcommand("serve", "Serve the sample store and the library's stand-in on 127.0.0.1 until Ctrl-C");
  command->add_option("--sample-dir", o->sampleDir, "Sample folder, or a store folder (search/, product/)");
  command->add_option("--port", o->port, "Port (default: any free port)")->check(CLI::Range(0, 65535));
  command->add_option("--delay-ms", o->delayMs, "Delay before every answer")->check(CLI::NonNegativeNumber);
  // The lambda holds the shared_ptr, so the options that CLI11 fills outlive AddServeCommand and
  // are read when the command runs.
  return {command, [o] { return Serve(o->sampleDir, o->port, o->delayMs); }};
}

}  // namespace tarvo::host
