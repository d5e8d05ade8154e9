/*
 * Keeps fetched pages on disk, one file per store address (credentials stripped) and code. Each
 * file is named by a 64-bit hash of the two and guarded by a checksum, a size field and a name
 * check, so a damaged, cut or misplaced file is never read as an entry. PageCache::Open must come
 * first: it rejects a folder holding other files, then creates or adopts the folder, takes its
 * lock and lists the entries. Find and Keep then work through it, and Keep evicts the oldest
 * entries by modification time once their total passes maxBytes. ReadCacheStats and ClearCache
 * take the same look at a folder without opening it.
 */
#include "store/page_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "settings/store_setting.h"

namespace tarvo {

namespace {

// Both headings have the same length, which ParseEntry relies on when it starts reading fields
// after either one.
constexpr std::string_view kEntryHeading = "tarvo page cache 2\n";
// An entry of a release that did not say whether the page gave a book: read as one that did.
constexpr std::string_view kFirstEntryHeading = "tarvo page cache 1\n";

// FNV-1a, 64 bits: enough to tell a damaged or cut entry from a whole one.
std::uint64_t Checksum(std::string_view bytes) {
  // The 64-bit FNV offset basis; each byte is XORed in before the multiply by the 64-bit FNV
  // prime.
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(std::uint64_t value) {
  // Sixteen digits and the NUL; %016llx zero-pads, so 0xff becomes "00000000000000ff", the fixed
  // width IsEntryName checks.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The next "<key> <value>\n" line at `at`; its value, advancing `at`. Nothing when the line is
// not there or has another key.
std::optional<std::string_view> Field(std::string_view bytes, std::size_t& at, std::string_view key) {
  // A line without a closing '\n' is not a field. The value may be empty: "link \n" gives an empty
  // link. "size 42\n" with key "size" gives "42".
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = bytes.substr(at, end - at);
  if (line.size() < key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != ' ') return std::nullopt;
  at = end + 1;
  return line.substr(key.size() + 1);
}

std::optional<std::int64_t> Number(std::optional<std::string_view> text) {
  // Only 1 to 18 plain digits pass: no sign, no spaces. Eighteen digits stay below the int64
  // maximum, so strtoll cannot overflow.
  if (!text || text->empty() || text->size() > 18 || text->find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::strtoll(std::string(*text).c_str(), nullptr, 10);
}

// An entry's parts, pointing into its bytes.
struct ParsedEntry {
  std::string_view store, code, link, page;
  std::int64_t savedAt = 0;
  bool gaveBook = true;
};

std::optional<ParsedEntry> ParseEntry(std::string_view bytes) {
  const bool first = bytes.substr(0, kFirstEntryHeading.size()) == kFirstEntryHeading;
  if (!first && bytes.substr(0, kEntryHeading.size()) != kEntryHeading) return std::nullopt;
  // Right for a first-release heading too, since it is the same length.
  std::size_t at = kEntryHeading.size();
  const std::optional<std::string_view> sum = Field(bytes, at, "sum");
  // The sum covers everything after its own line, exactly the body EncodeCacheEntry hashed.
  if (!sum || *sum != Hex(Checksum(bytes.substr(at)))) return std::nullopt;
  const std::optional<std::string_view> store = Field(bytes, at, "store");
  const std::optional<std::string_view> code = Field(bytes, at, "code");
  const std::optional<std::int64_t> saved = Number(Field(bytes, at, "saved"));
  const std::optional<std::string_view> link = Field(bytes, at, "link");
  // First-release entries have no book line and count as having given a book.
  const std::optional<std::string_view> book = first ? std::optional<std::string_view>("1") : Field(bytes, at, "book");
  const std::optional<std::int64_t> size = Number(Field(bytes, at, "size"));
  // A missing book line fails the "0"/"1" test too. The size must match the bytes left exactly, so
  // a cut or lengthened page is refused.
  if (!store || !code || !saved || !link || !size || (book != "0" && book != "1") ||
      bytes.size() - at != static_cast<std::uint64_t>(*size)) {
    return std::nullopt;
  }
  // The views point into `bytes`, which must outlive the result.
  return ParsedEntry{*store, *code, *link, bytes.substr(at), *saved, book == "1"};
}

// The file name of the entry of exactly this store text: entries of a release that kept the
// credentials are named after the address with them.
std::string EntryNameFor(std::string_view store, std::string_view code) {
  // The store and code are joined by a newline before hashing; the name is 16 hex digits plus the
  // suffix.
  return Hex(Checksum(std::string(store) + "\n" + std::string(code))) + std::string(kCacheEntrySuffix);
}

// Sixteen hex digits and the suffix: the only names an entry ever has.
bool IsEntryName(std::string_view name) {
  // Lowercase digits only, as Hex writes them.
  if (name.size() != 16 + kCacheEntrySuffix.size() || name.substr(16) != kCacheEntrySuffix) return false;
  return name.substr(0, 16).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A scratch file an entry's write left when the batch died before the rename.
bool IsScratchFile(std::string_view name) {
  const std::string suffix = std::string(kCacheEntrySuffix) + std::string(platform::kResultScratchSuffix);
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

std::string InFolder(const std::string& folder, std::string_view name) {
  return folder + platform::PathSeparator() + std::string(name);
}

// The entry file at `name` in `folder`, when it is one: a regular file, not too large, whose
// bytes parse as the entry of that name.
std::optional<std::string> ReadOwnEntry(const std::string& folder, std::string_view name) {
  // The name must match the hash of the store and code inside, so an entry copied under another
  // entry's name is not counted as one. Files larger than kMaxCacheEntryBytes are never read
  // whole.
  if (!IsEntryName(name)) return std::nullopt;
  platform::StatusOr<std::string> bytes = platform::ReadRegularFile(InFolder(folder, name), kMaxCacheEntryBytes);
  if (!bytes.ok() || !IsCacheEntryOf(name, bytes.value())) return std::nullopt;
  return std::move(bytes).value();
}

enum class FolderState {
  kMissing,
  kTagged,
  kUntaggedCache,  // empty, or nothing but entries (and what a batch leaves: its lock, scratch files)
  kForeign,        // the user's: holds anything else, and no tag
};

struct FolderLook {
  FolderState state = FolderState::kMissing;
  std::vector<std::string> withCredentials;  // untagged: entries that keep a password in their address
};

bool Tagged(const std::string& folder) {
  // Only the start of the tag must match the signature; at most 4096 bytes are read.
  const platform::StatusOr<std::string> tag = platform::ReadRegularFile(InFolder(folder, kCacheTagFileName), 4096);
  return tag.ok() && tag.value().substr(0, kCacheTagSignature.size()) == kCacheTagSignature;
}

// A tag settles it without listing the folder. Otherwise the first file that is neither lock,
// scratch nor a valid entry makes the folder foreign. A folder that is not found stays kMissing;
// any other listing failure is passed on.
platform::StatusOr<FolderLook> LookAt(const std::string& folder) {
  FolderLook look;
  if (Tagged(folder)) {
    look.state = FolderState::kTagged;
    return look;
  }
  const platform::StatusOr<std::vector<std::string>> names = platform::FolderNames(folder);
  if (!names.ok()) {
    if (names.status().kind() == platform::StatusKind::kNotFound) return look;
    return names.status();
  }
  const std::string tagScratch = kCacheTagFileName + std::string(platform::kResultScratchSuffix);
  for (const std::string& name : names.value()) {
    if (name == kCacheLockFileName || name == tagScratch || IsScratchFile(name)) continue;
    const std::optional<std::string> entry = ReadOwnEntry(folder, name);
    if (!entry) {
      look.state = FolderState::kForeign;
      return look;
    }
    // Cannot be empty: ReadOwnEntry already parsed these bytes.
    const std::string_view store = ParseEntry(*entry)->store;
    // An entry whose store text changes when credentials are stripped kept a password.
    if (UrlWithoutCredentials(store) != store) look.withCredentials.push_back(name);
  }
  look.state = FolderState::kUntaggedCache;
  return look;
}

platform::Status NotTheCaches(const std::string& folder) {
  return {platform::StatusKind::kMalformed, folder,
          "not a page cache: it holds other files and no " + std::string(kCacheTagFileName) +
              "; name a new or an empty folder"};
}

// Makes an untagged cache folder the cache's for good: the owner's alone, without the entries
// that keep a password (their names are not the ones looked up now), and tagged.
platform::Status Adopt(const std::string& folder, const FolderLook& look) {
  // The tag is written last, so if any step before it fails the folder stays untagged and the next
  // Open looks at it again.
  for (const std::string& name : look.withCredentials) {
    if (platform::Status gone = platform::RemoveFile(InFolder(folder, name)); !gone.ok()) return gone;
  }
  if (platform::Status restricted = platform::RestrictFolderToOwner(folder); !restricted.ok()) return restricted;
  const std::string tag = std::string(kCacheTagSignature) +
                          "\n# This file is a cache directory tag made by tarvo: the folder holds its page cache,\n"
                          "# which a batch fetches again when it is gone. Backup tools may skip it.\n";
  return platform::ReplaceFileWhole(InFolder(folder, kCacheTagFileName), tag);
}

}  // namespace

// With credentials stripped, the same store with or without a password maps to one file.
std::string CacheEntryName(std::string_view store, std::string_view code) {
  return EntryNameFor(UrlWithoutCredentials(store), code);
}

// True only when the bytes parse and their store and code hash to `name`.
bool IsCacheEntryOf(std::string_view name, std::string_view bytes) {
  const std::optional<ParsedEntry> entry = ParseEntry(bytes);
  return entry && EntryNameFor(entry->store, entry->code) == name;
}

// The body is built first so the checksum covers exactly what ParseEntry checks after the sum
// line. The fields follow the order ParseEntry reads them, and the 96 reserved bytes cover labels
// and numbers.
std::string EncodeCacheEntry(std::string_view store, std::string_view code, const CachedFetch& fetch) {
  const std::string address = UrlWithoutCredentials(store);
  const std::string link = UrlWithoutCredentials(fetch.productUrl);
  std::string body;
  body.reserve(fetch.page.size() + address.size() + link.size() + 96);
  body.append("store ").append(address).append("\ncode ").append(code);
  body.append("\nsaved ").append(std::to_string(fetch.savedAt));
  body.append("\nlink ").append(link);
  body.append("\nbook ").append(fetch.gaveBook ? "1" : "0");
  body.append("\nsize ").append(std::to_string(fetch.page.size())).append("\n");
  body.append(fetch.page);
  std::string entry(kEntryHeading);
  entry.append("sum ").append(Hex(Checksum(body))).append("\n");
  return entry + body;
}

std::optional<CachedFetch> DecodeCacheEntry(std::string_view bytes, std::string_view store, std::string_view code) {
  const std::optional<ParsedEntry> entry = ParseEntry(bytes);
  // Refuses an entry for another store or code, such as one whose names hash alike.
  if (!entry || entry->store != UrlWithoutCredentials(store) || entry->code != code) return std::nullopt;
  CachedFetch fetch;
  fetch.productUrl = std::string(entry->link);
  fetch.page = std::string(entry->page);
  fetch.savedAt = entry->savedAt;
  fetch.gaveBook = entry->gaveBook;
  return fetch;
}

// Releases any lock already held and resets the limits and entry list before anything can fail.
platform::Status PageCache::Open(const std::string& folder, CacheLimits limits, bool refresh) {
  lock_.Release();
  folder_ = folder;
  limits_ = limits;
  refresh_ = refresh;
  entries_.clear();
  total_ = 0;
  const platform::StatusOr<FolderLook> look = LookAt(folder);
  if (!look.ok()) return look.status();
  if (look.value().state == FolderState::kForeign) return NotTheCaches(folder);
  if (look.value().state == FolderState::kMissing) {
    if (platform::Status made = platform::MakeFolders(folder, platform::Access::kOwnerOnly); !made.ok()) return made;
  }
  // Taken before Adopt, so two batches never adopt the same folder at once.
  platform::StatusOr<platform::FileLock> lock = platform::TryLockFile(PathOf(kCacheLockFileName));
  if (!lock.ok()) return lock.status();
  if (!lock.value().Held()) {
    return platform::Status(platform::StatusKind::kWriteFailed, folder, "in use by another batch");
  }
  if (look.value().state != FolderState::kTagged) {
    if (platform::Status adopted = Adopt(folder, look.value()); !adopted.ok()) return adopted;
  }
  platform::StatusOr<std::vector<platform::FolderEntry>> listed = platform::ListFolder(folder);
  if (!listed.ok()) return listed.status();
  for (platform::FolderEntry& entry : listed.value()) {
    // Only names are checked here; a file with an entry's name is counted by its listed size.
    if (!IsEntryName(entry.name)) continue;
    total_ += entry.size;
    entries_.push_back(std::move(entry));
  }
  // Kept only after every step above succeeded; an earlier return leaves the lock unset.
  lock_ = std::move(lock).value();
  Evict();
  return {};
}

std::optional<CachedFetch> PageCache::Find(std::string_view store, std::string_view code, std::int64_t now) const {
  // With refresh on nothing is read, though Keep still writes.
  if (!On() || refresh_) return std::nullopt;
  const platform::StatusOr<std::string> bytes =
      platform::ReadRegularFile(PathOf(CacheEntryName(store, code)), kMaxCacheEntryBytes);
  if (!bytes.ok()) return std::nullopt;
  std::optional<CachedFetch> fetch = DecodeCacheEntry(bytes.value(), store, code);
  if (!fetch) return std::nullopt;
  // Seconds. A short-lived entry lives at most kShortLifetimeSeconds, never longer than `days`
  // allows. With days 0 the lifetime is 0, so every entry is stale.
  const std::int64_t days = limits_.days * 86400LL;
  const std::int64_t lifetime = fetch->ShortLived() ? std::min<std::int64_t>(kShortLifetimeSeconds, days) : days;
  // An entry from the future (a clock set back) is as doubtful as an old one.
  if (now < fetch->savedAt || now - fetch->savedAt >= lifetime) return std::nullopt;
  return fetch;
}

platform::Status PageCache::Keep(std::string_view store, std::string_view code, const CachedFetch& fetch) {
  if (!On()) return {};
  const std::string name = CacheEntryName(store, code);
  const std::string entry = EncodeCacheEntry(store, code, fetch);
  if (entry.size() > kMaxCacheEntryBytes) return {};  // Find would never read it back
  if (platform::Status written = platform::ReplaceFileWhole(PathOf(name), entry, platform::Access::kOwnerOnly);
      !written.ok()) {
    return written;
  }
  // The entry just written replaces any earlier record of the same name, so `total_` does not
  // count it twice.
  const auto same = std::find_if(entries_.begin(), entries_.end(),
                                 [&name](const platform::FolderEntry& e) { return e.name == name; });
  if (same != entries_.end()) {
    total_ -= same->size;
    entries_.erase(same);
  }
  platform::FolderEntry kept;
  kept.name = name;
  kept.size = entry.size();
  // An unknown time of 0 sorts the entry first in Evict, so it is among the first to go.
  if (!platform::FileIdentity(PathOf(name), kept.size, kept.mtime)) kept.mtime = 0;
  total_ += kept.size;
  entries_.push_back(std::move(kept));
  Evict();
  return {};
}

void PageCache::Evict() {
  if (total_ <= limits_.maxBytes) return;
  // Oldest first; entries with equal times keep their list order.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.mtime < b.mtime; });
  std::size_t gone = 0;
  while (gone < entries_.size() && total_ > limits_.maxBytes) {
    // Only an entry goes; a file that merely has an entry's name is left, and no longer counted.
    if (ReadOwnEntry(folder_, entries_[gone].name) && !platform::RemoveFile(PathOf(entries_[gone].name)).ok()) break;
    total_ -= entries_[gone].size;
    ++gone;
  }
  // Drops each entry passed over, whether it was removed or skipped as not an entry.
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(gone));
}

// Counts only files that read back as valid entries, with their byte sizes, and takes no lock. A
// missing folder gives zero counts.
platform::StatusOr<CacheStats> ReadCacheStats(const std::string& folder) {
  const platform::StatusOr<FolderLook> look = LookAt(folder);
  if (!look.ok()) return look.status();
  if (look.value().state == FolderState::kMissing) return CacheStats();
  if (look.value().state == FolderState::kForeign) return NotTheCaches(folder);
  const platform::StatusOr<std::vector<std::string>> names = platform::FolderNames(folder);
  if (!names.ok()) return names.status();
  CacheStats stats;
  for (const std::string& name : names.value()) {
    if (const std::optional<std::string> entry = ReadOwnEntry(folder, name)) {
      ++stats.entries;
      stats.bytes += entry->size();
    }
  }
  return stats;
}

// Holds the folder's lock while it removes valid entries and scratch files, counting only the
// entries. The tag and the lock file stay. The first failed removal returns its status instead of
// a count.
platform::StatusOr<std::size_t> ClearCache(const std::string& folder) {
  const platform::StatusOr<FolderLook> look = LookAt(folder);
  if (!look.ok()) return look.status();
  if (look.value().state == FolderState::kMissing) return std::size_t{0};
  if (look.value().state == FolderState::kForeign) return NotTheCaches(folder);
  platform::StatusOr<platform::FileLock> lock = platform::TryLockFile(InFolder(folder, kCacheLockFileName));
  if (!lock.ok()) return lock.status();
  if (!lock.value().Held()) return platform::Status(platform::StatusKind::kWriteFailed, folder, "in use by another batch");
  const platform::StatusOr<std::vector<std::string>> names = platform::FolderNames(folder);
  if (!names.ok()) return names.status();
  std::size_t removed = 0;
  for (const std::string& name : names.value()) {
    const bool entry = ReadOwnEntry(folder, name).has_value();
    if (!entry && !IsScratchFile(name)) continue;
    if (platform::Status gone = platform::RemoveFile(InFolder(folder, name)); !gone.ok()) return gone;
    removed += entry ? 1 : 0;
  }
  return removed;
}

}  // namespace tarvo
