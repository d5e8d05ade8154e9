#include "store/page_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tarvo {

namespace {

constexpr std::string_view kEntryHeading = "tarvo page cache 1\n";

// FNV-1a, 64 bits: enough to tell a damaged or cut entry from a whole one.
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The next "<key> <value>\n" line at `at`; its value, advancing `at`. Nothing when the line is
// not there or has another key.
std::optional<std::string_view> Field(std::string_view bytes, std::size_t& at, std::string_view key) {
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = bytes.substr(at, end - at);
  if (line.size() < key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != ' ') return std::nullopt;
  at = end + 1;
  return line.substr(key.size() + 1);
}

std::optional<std::int64_t> Number(std::optional<std::string_view> text) {
  if (!text || text->empty() || text->size() > 18 || text->find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::strtoll(std::string(*text).c_str(), nullptr, 10);
}

bool IsEntryFile(std::string_view name) {
  return name.size() > kCacheEntrySuffix.size() && name.substr(name.size() - kCacheEntrySuffix.size()) == kCacheEntrySuffix;
}

// A scratch file an entry's write left when the batch died before the rename.
bool IsScratchFile(std::string_view name) {
  const std::string suffix = std::string(kCacheEntrySuffix) + std::string(platform::kResultScratchSuffix);
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

std::string CacheEntryName(std::string_view store, std::string_view code) {
  return Hex(Checksum(std::string(store) + "\n" + std::string(code))) + std::string(kCacheEntrySuffix);
}

std::string EncodeCacheEntry(std::string_view store, std::string_view code, const CachedFetch& fetch) {
  std::string body;
  body.reserve(fetch.page.size() + store.size() + fetch.productUrl.size() + 96);
  body.append("store ").append(store).append("\ncode ").append(code);
  body.append("\nsaved ").append(std::to_string(fetch.savedAt));
  body.append("\nlink ").append(fetch.productUrl);
  body.append("\nsize ").append(std::to_string(fetch.page.size())).append("\n");
  body.append(fetch.page);
  std::string entry(kEntryHeading);
  entry.append("sum ").append(Hex(Checksum(body))).append("\n");
  return entry + body;
}

std::optional<CachedFetch> DecodeCacheEntry(std::string_view bytes, std::string_view store, std::string_view code) {
  if (bytes.substr(0, kEntryHeading.size()) != kEntryHeading) return std::nullopt;
  std::size_t at = kEntryHeading.size();
  const std::optional<std::string_view> sum = Field(bytes, at, "sum");
  if (!sum || *sum != Hex(Checksum(bytes.substr(at)))) return std::nullopt;
  if (Field(bytes, at, "store") != store || Field(bytes, at, "code") != code) return std::nullopt;
  const std::optional<std::int64_t> saved = Number(Field(bytes, at, "saved"));
  const std::optional<std::string_view> link = Field(bytes, at, "link");
  const std::optional<std::int64_t> size = Number(Field(bytes, at, "size"));
  if (!saved || !link || !size || bytes.size() - at != static_cast<std::uint64_t>(*size)) return std::nullopt;
  CachedFetch fetch;
  fetch.productUrl = std::string(*link);
  fetch.page = std::string(bytes.substr(at));
  fetch.savedAt = *saved;
  return fetch;
}

platform::Status PageCache::Open(const std::string& folder, CacheLimits limits, bool refresh) {
  lock_.Release();
  folder_ = folder;
  limits_ = limits;
  refresh_ = refresh;
  entries_.clear();
  total_ = 0;
  if (platform::Status made = platform::MakeFolders(folder); !made.ok()) return made;
  platform::StatusOr<platform::FileLock> lock = platform::TryLockFile(PathOf(kCacheLockFileName));
  if (!lock.ok()) return lock.status();
  if (!lock.value().Held()) {
    return platform::Status(platform::StatusKind::kWriteFailed, folder, "in use by another batch");
  }
  platform::StatusOr<std::vector<platform::FolderEntry>> listed = platform::ListFolder(folder);
  if (!listed.ok()) return listed.status();
  for (platform::FolderEntry& entry : listed.value()) {
    if (!IsEntryFile(entry.name)) continue;
    total_ += entry.size;
    entries_.push_back(std::move(entry));
  }
  lock_ = std::move(lock).value();
  Evict();
  return {};
}

std::optional<CachedFetch> PageCache::Find(std::string_view store, std::string_view code, std::int64_t now) const {
  if (!On() || refresh_) return std::nullopt;
  const platform::StatusOr<std::string> bytes = platform::ReadWholeFile(PathOf(CacheEntryName(store, code)));
  if (!bytes.ok()) return std::nullopt;
  std::optional<CachedFetch> fetch = DecodeCacheEntry(bytes.value(), store, code);
  if (!fetch) return std::nullopt;
  const std::int64_t lifetime = fetch->NoHit() ? std::min<std::int64_t>(kNoHitLifetimeSeconds, limits_.days * 86400LL)
                                               : limits_.days * 86400LL;
  // An entry from the future (a clock set back) is as doubtful as an old one.
  if (now < fetch->savedAt || now - fetch->savedAt >= lifetime) return std::nullopt;
  return fetch;
}

platform::Status PageCache::Keep(std::string_view store, std::string_view code, const CachedFetch& fetch) {
  if (!On()) return {};
  const std::string name = CacheEntryName(store, code);
  const std::string entry = EncodeCacheEntry(store, code, fetch);
  if (platform::Status written = platform::ReplaceFileWhole(PathOf(name), entry); !written.ok()) return written;
  const auto same = std::find_if(entries_.begin(), entries_.end(),
                                 [&name](const platform::FolderEntry& e) { return e.name == name; });
  if (same != entries_.end()) {
    total_ -= same->size;
    entries_.erase(same);
  }
  platform::FolderEntry kept;
  kept.name = name;
  kept.size = entry.size();
  if (!platform::FileIdentity(PathOf(name), kept.size, kept.mtime)) kept.mtime = 0;
  total_ += kept.size;
  entries_.push_back(std::move(kept));
  Evict();
  return {};
}

void PageCache::Evict() {
  if (total_ <= limits_.maxBytes) return;
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.mtime < b.mtime; });
  std::size_t gone = 0;
  while (gone < entries_.size() && total_ > limits_.maxBytes) {
    if (!platform::RemoveFile(PathOf(entries_[gone].name)).ok()) break;
    total_ -= entries_[gone].size;
    ++gone;
  }
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(gone));
}

platform::StatusOr<CacheStats> ReadCacheStats(const std::string& folder) {
  platform::StatusOr<std::vector<platform::FolderEntry>> listed = platform::ListFolder(folder);
  if (!listed.ok()) {
    if (listed.status().kind() == platform::StatusKind::kNotFound) return CacheStats();
    return listed.status();
  }
  CacheStats stats;
  for (const platform::FolderEntry& entry : listed.value()) {
    if (!IsEntryFile(entry.name)) continue;
    ++stats.entries;
    stats.bytes += entry.size;
  }
  return stats;
}

platform::StatusOr<std::size_t> ClearCache(const std::string& folder) {
  platform::StatusOr<std::vector<platform::FolderEntry>> listed = platform::ListFolder(folder);
  if (!listed.ok()) {
    if (listed.status().kind() == platform::StatusKind::kNotFound) return std::size_t{0};
    return listed.status();
  }
  const std::string prefix = folder + platform::PathSeparator();
  platform::StatusOr<platform::FileLock> lock = platform::TryLockFile(prefix + kCacheLockFileName);
  if (!lock.ok()) return lock.status();
  if (!lock.value().Held()) return platform::Status(platform::StatusKind::kWriteFailed, folder, "in use by another batch");
  std::size_t removed = 0;
  for (const platform::FolderEntry& entry : listed.value()) {
    const bool entryFile = IsEntryFile(entry.name);
    if (!entryFile && !IsScratchFile(entry.name)) continue;
    if (platform::Status gone = platform::RemoveFile(prefix + entry.name); !gone.ok()) return gone;
    removed += entryFile ? 1 : 0;
  }
  return removed;
}

}  // namespace tarvo
