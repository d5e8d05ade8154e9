// Whether a batch keeps a page cache, and where: read the same way by the plug-in and by the host
// program (which sets the variables for one batch).
//
// Days: TARVO_CACHE_DAYS, else key Days of section [Cache] in tarvo.ini; the cache is off while
// neither gives a whole number from 1 to 365. MaxMB: key MaxMB (1 to 100000), else 200. The
// folder: TARVO_CACHE_DIR, else key Folder, else kCacheFolderName in the data folder. With
// TARVO_CACHE_REFRESH=1 a batch fetches every code again and replaces the entries it touches.
// Their rows: settings/table.h.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_names.h"
#include "settings/sources.h"

namespace tarvo {

inline constexpr char kCacheDaysVariable[] = "TARVO_CACHE_DAYS";
inline constexpr char kCacheDirVariable[] = "TARVO_CACHE_DIR";
inline constexpr char kCacheRefreshVariable[] = "TARVO_CACHE_REFRESH";
inline constexpr int kMaxCacheDays = 365;
inline constexpr std::int64_t kDefaultCacheMaxMB = 200;
inline constexpr std::int64_t kMaxCacheMaxMB = 100000;

struct CacheSetting {
  int days = 0;  // 0: no cache
  std::int64_t maxMB = kDefaultCacheMaxMB;
  std::string folder;  // no separator at its end
  bool refresh = false;
  // One line for each value that will not do, naming its key, its value and what is used instead.
  std::string warning;
  bool On() const { return days > 0; }
};

// REQUIRES: `dataDir` ends in a path separator (the data folder of the batch).
CacheSetting ResolveCacheSetting(const SettingSources& sources, const std::string& dataDir);
// REQUIRES: `settingsFolder` names a folder, without a separator at its end.
inline CacheSetting ResolveCacheSetting(const std::string& settingsFolder, const std::string& dataDir) {
  return ResolveCacheSetting(SettingSources::Plugin(settingsFolder), dataDir);
}

}  // namespace tarvo
