// `mardel cache stats|clear`: the page cache's size, or the cache emptied. The one command besides
// the doctor that links the store layer (store/page_cache.h).
#include "host/commands/command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "files/file_names.h"
#include "host/commands/command_support.h"
#include "platform/platform.h"
#include "store/page_cache.h"

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

struct CacheOptions {
  std::string action;  // stats or clear
  std::string cacheDir;
  std::string dataDir;
};

// `mardel cache stats|clear`: the folder of --cache-dir, else the data folder's, else the user's.
int Cache(const CacheOptions& o) {
  const std::string folder = !o.cacheDir.empty()  ? o.cacheDir
                             : !o.dataDir.empty() ? (fs::path(o.dataDir) / kCacheFolderName).string()
                                                  : UserCacheFolder();
  if (folder.empty()) throw UsageError("neither XDG_CACHE_HOME nor HOME is set: give --cache-dir");
  if (o.action == "clear") {
    const platform::StatusOr<std::size_t> removed = ClearCache(folder);
    if (!removed.ok()) throw std::runtime_error("cannot clear " + folder + ": " + removed.status().detail());
    std::cout << removed.value() << " entries removed from " << folder << "\n";
    return 0;
  }
  const platform::StatusOr<CacheStats> stats = ReadCacheStats(folder);
  if (!stats.ok()) throw std::runtime_error("cannot read " + folder + ": " + stats.status().detail());
  std::cout << folder << ": " << stats.value().entries << " entries, " << stats.value().bytes << " bytes\n";
  return 0;
}

}  // namespace

Command AddCacheCommand(CLI::App& app) {
  auto o = std::make_shared<CacheOptions>();
  CLI::App* command = app.add_subcommand("cache", "Show the page cache's size (stats) or empty it (clear)");
  command->add_option("action", o->action, "stats or clear")->required()->check(CLI::IsMember({"stats", "clear"}));
  command->add_option("--cache-dir", o->cacheDir, "Page cache folder");
  command->add_option("--data-dir", o->dataDir,
                      std::string("Data directory whose ") + kCacheFolderName + " folder is meant");
  return {command, [o] { return Cache(*o); }};
}

}  // namespace tarvo::host
