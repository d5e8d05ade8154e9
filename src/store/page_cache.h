// The page cache: what a code's fetch left for the parser (the product link or none, and the page
// as downloaded), kept in one file per store address and checked code, so that a later batch, or
// the same code later in the list, reads it instead of asking the store again.
//
// An entry is written whole (a scratch file, then a rename) and carries a checksum; an entry that
// is cut, damaged, or of another store address or code reads as absent, and so does anything at
// an entry's name that is not a regular file of at most kMaxCacheEntryBytes (a link, a FIFO, a
// device is never followed or waited for). A page that gave no book (no product link, or no
// title on the product page) lives at most kShortLifetimeSeconds, whatever the cache's days.
// Beyond the size limit the oldest entries go first. Nothing here shows a message: a failed
// status says why.
//
// The store address is kept, and keys the entry, without its user name and password. Entries
// and the folder are the user's alone (POSIX 0600 and 0700).
//
// The folder is the cache's when it holds kCacheTagFileName (the Cache Directory Tagging
// convention, which backup tools honour), or when it is new, empty, or holds nothing but entries
// (a cache of a release that made no tag): such a folder is tagged when a batch opens it. Any
// other folder is the user's: a batch refuses it as a cache, and nothing there is counted,
// evicted or cleared. Even in a tagged folder only a file that parses as an entry of its own
// name counts as one and is ever removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_names.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace tarvo {

// How long a page that gave no book is served: a "no hit", or a product page without a title
// (a maintenance page, a bot check) that must not stand for the book for the cache's days.
inline constexpr std::int64_t kShortLifetimeSeconds = 24 * 60 * 60;
// What a tag file begins with, by the convention; the line after it names the program.
inline constexpr std::string_view kCacheTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";
// The largest entry read or written: a page at its download limit, and room for the header.
inline constexpr std::uint64_t kMaxCacheEntryBytes = platform::kMaxPageBytes + 64 * 1024;

struct CachedFetch {
  std::string productUrl;    // where the search page's link led; empty: no hit, the page is the search page
  std::string page;          // the page the parser reads, byte for byte as downloaded
  std::int64_t savedAt = 0;  // platform::WallClockSeconds() when it was downloaded
  bool gaveBook = true;      // false: the parser found no book in the page
  bool NoHit() const { return productUrl.empty(); }
  bool ShortLived() const { return NoHit() || !gaveBook; }
};

// The entry file's bytes, and back. Decoding gives nothing for bytes that are cut or damaged, or
// that belong to another `store` or `code`. The store address and the product link are kept
// without credentials; `store` is compared without them too.
std::string EncodeCacheEntry(std::string_view store, std::string_view code, const CachedFetch& fetch);
std::optional<CachedFetch> DecodeCacheEntry(std::string_view bytes, std::string_view store, std::string_view code);

// The entry's file name in the cache folder (of the store address without credentials).
std::string CacheEntryName(std::string_view store, std::string_view code);
// Whether `bytes` are a whole entry that belongs at the file name `name`.
bool IsCacheEntryOf(std::string_view name, std::string_view bytes);

struct CacheLimits {
  int days = 0;                     // 1 to 365: how long a found page is served
  std::uint64_t maxBytes = 200ull << 20;
};

class PageCache {
 public:
  PageCache() = default;  // off: finds nothing, keeps nothing
  // Makes `folder` (no separator at its end) when missing, tags it, and takes its lock. A
  // failed status when it is not the cache's (kMalformed), cannot be written or another batch
  // holds it; the cache then stays off, and a folder not the cache's is left untouched.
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
// The entries of a cache folder; a missing folder is an empty cache. kMalformed for a folder
// that is not the cache's.
platform::StatusOr<CacheStats> ReadCacheStats(const std::string& folder);
// Removes every entry of a cache folder (and scratch files a stopped batch left); how many went.
// kMalformed, touching nothing, for a folder that is not the cache's; kWriteFailed when one
// could not be removed, or another batch holds the folder.
platform::StatusOr<std::size_t> ClearCache(const std::string& folder);

}  // namespace tarvo
