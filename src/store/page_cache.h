// The page cache: what a code's fetch left for the parser (the product link or none, and the page
// as downloaded), kept in one file per store address and checked code, so that a later batch, or
// the same code later in the list, reads it instead of asking the store again.
//
// An entry is written whole (a scratch file, then a rename) and carries a checksum; an entry that
// is cut, damaged, or of another store address or code reads as absent. A "no hit" entry (no
// product link) lives at most kNoHitLifetimeSeconds, whatever the cache's days. Beyond the size
// limit the oldest entries go first. Nothing here shows a message: a failed status says why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/status.h"

namespace tarvo {

inline constexpr std::int64_t kNoHitLifetimeSeconds = 24 * 60 * 60;
inline constexpr std::string_view kCacheEntrySuffix = ".page";
inline constexpr char kCacheLockFileName[] = "cache.lock";

struct CachedFetch {
  std::string productUrl;    // where the search page's link led; empty: no hit, the page is the search page
  std::string page;          // the page the parser reads, byte for byte as downloaded
  std::int64_t savedAt = 0;  // platform::WallClockSeconds() when it was downloaded
  bool NoHit() const { return productUrl.empty(); }
};

// The entry file's bytes, and back. Decoding gives nothing for bytes that are cut or damaged, or
// that belong to another `store` or `code`.
std::string EncodeCacheEntry(std::string_view store, std::string_view code, const CachedFetch& fetch);
std::optional<CachedFetch> DecodeCacheEntry(std::string_view bytes, std::string_view store, std::string_view code);

// The entry's file name in the cache folder.
std::string CacheEntryName(std::string_view store, std::string_view code);

struct CacheLimits {
  int days = 0;                     // 1 to 365: how long a found page is served
  std::uint64_t maxBytes = 200ull << 20;
};

class PageCache {
 public:
  PageCache() = default;  // off: finds nothing, keeps nothing
  // Makes `folder` (no separator at its end) when missing and takes its lock. A failed status
  // when it cannot be written or another batch holds it; the cache then stays off.
  // With `refresh`, Find finds nothing and Keep replaces what it touches.
  platform::Status Open(const std::string& folder, CacheLimits limits, bool refresh);
  bool On() const { return lock_.Held(); }
  const std::string& Folder() const { return folder_; }

  // The fresh entry for the code, if any; `now` in platform::WallClockSeconds().
  std::optional<CachedFetch> Find(std::string_view store, std::string_view code, std::int64_t now) const;
  // Writes the entry whole, then lets the oldest entries go while the cache exceeds its size.
  platform::Status Keep(std::string_view store, std::string_view code, const CachedFetch& fetch);
  void Close() { lock_.Release(); }

 private:
  std::string PathOf(std::string_view name) const { return folder_ + platform::PathSeparator() + std::string(name); }
  void Evict();

  std::string folder_;
  CacheLimits limits_;
  bool refresh_ = false;
  std::vector<platform::FolderEntry> entries_;  // the entry files, as listed and written since
  std::uint64_t total_ = 0;
  platform::FileLock lock_;
};

struct CacheStats {
  std::size_t entries = 0;
  std::uint64_t bytes = 0;
};
// The entry files of a cache folder; a missing folder is an empty cache.
platform::StatusOr<CacheStats> ReadCacheStats(const std::string& folder);
// Removes every entry file of a cache folder (and scratch files a stopped batch left); how many
// went. kWriteFailed when one could not be removed, or another batch holds the folder.
platform::StatusOr<std::size_t> ClearCache(const std::string& folder);

}  // namespace tarvo
