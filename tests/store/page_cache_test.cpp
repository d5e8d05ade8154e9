// The page cache's entries: only a whole entry of the same store and code is served, and only
// while it is fresh; beyond the size limit the oldest go first. Only a folder that is the cache's
// is used, and in it only what parses as an entry is counted, evicted or cleared; whatever else
// stands at an entry's name is never followed or waited for.
#include "store/page_cache.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/temp_files.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

constexpr char kStore[] = "http://127.0.0.1:8080";
constexpr char kCode[] = "9784088820842";

CachedFetch Found(std::string page, std::int64_t savedAt = 1000000) {
  return {kStore + std::string("/product/1.html"), std::move(page), savedAt};
}

TEST(PageCacheEntry, OnlyAWholeEntryOfTheSameStoreAndCodeIsRead) {
  // A page with the bytes a header line could be mistaken for, and every byte value.
  std::string page = "size 3\nlink x\n\r\n";
  for (int b = 0; b < 256; ++b) page.push_back(static_cast<char>(b));
  const std::string entry = EncodeCacheEntry(kStore, kCode, Found(page));
  const std::optional<CachedFetch> back = DecodeCacheEntry(entry, kStore, kCode);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->page, page);
  EXPECT_EQ(back->productUrl, Found("").productUrl);
  EXPECT_EQ(back->savedAt, 1000000);

  std::string flipped = entry;
  flipped[entry.size() - 100] ^= 0x01;
  std::string longer = entry + "x";
  struct Case {
    const char* what;
    std::string bytes;
    std::string store, code;
  } cases[] = {
      {"flipped byte in the page", flipped, kStore, kCode},
      {"a byte more", longer, kStore, kCode},
      {"another store", entry, "http://127.0.0.1:8081", kCode},
      {"another code", entry, kStore, "9784088820859"},
      {"empty", "", kStore, kCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DecodeCacheEntry(c.bytes, c.store, c.code));
  }
  for (std::size_t cut = 0; cut < entry.size(); ++cut) {
    ASSERT_FALSE(DecodeCacheEntry(std::string_view(entry).substr(0, cut), kStore, kCode)) << "cut at " << cut;
  }
}

TEST(PageCache, ServesAnEntryOnlyWhileItIsFresh) {
  constexpr std::int64_t kDay = 86400, kSaved = 1000000;
  struct Case {
    const char* what;
    bool noHit;  // else: a product page, which gave no book when `what` says "no title"
    int days;
    std::int64_t age;
    bool served;
  } cases[] = {
      {"found, within its days", false, 3, 3 * kDay - 1, true},
      {"found, its days over", false, 3, 3 * kDay, false},
      {"no hit, within a day", true, 30, kDay - 1, true},
      {"no hit, a day old, whatever the days", true, 30, kDay, false},
      {"no title, within a day", false, 30, kDay - 1, true},
      {"no title, a day old, whatever the days", false, 30, kDay, false},
      {"saved in the future (clock set back)", false, 3, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PageCache cache;
    ASSERT_TRUE(cache.Open((dir.path() / "cache").string(), {c.days, 1 << 20}, false).ok());
    CachedFetch fetch = Found("<html>", kSaved);
    if (c.noHit) fetch.productUrl.clear();
    fetch.gaveBook = std::string(c.what).find("no title") == std::string::npos;
    ASSERT_TRUE(cache.Keep(kStore, kCode, fetch).ok());
    EXPECT_EQ(cache.Find(kStore, kCode, kSaved + c.age).has_value(), c.served);
    EXPECT_FALSE(cache.Find(kStore, "9784088820859", kSaved));
  }
}

TEST(PageCache, DamagedEntriesAndRefreshAreFetchedAgain) {
  TempDir dir;
  const std::string folder = (dir.path() / "cache").string();
  {
    PageCache cache;
    ASSERT_TRUE(cache.Open(folder, {1, 1 << 20}, false).ok());
    ASSERT_TRUE(cache.Keep(kStore, kCode, Found("<html>page</html>")).ok());
    ASSERT_TRUE(cache.Find(kStore, kCode, 1000000));
  }
  const fs::path entry = fs::path(folder) / CacheEntryName(kStore, kCode);
  {
    PageCache refreshing;
    ASSERT_TRUE(refreshing.Open(folder, {1, 1 << 20}, true).ok());
    EXPECT_FALSE(refreshing.Find(kStore, kCode, 1000000));
  }
  const std::string whole = ReadFile(entry);
  WriteFile(entry, whole.substr(0, whole.size() - 3));  // a batch that died while writing it
  PageCache cache;
  ASSERT_TRUE(cache.Open(folder, {1, 1 << 20}, false).ok());
  EXPECT_FALSE(cache.Find(kStore, kCode, 1000000));
}

TEST(PageCache, OldestEntriesGoBeyondTheSizeLimit) {
  TempDir dir;
  const std::string folder = (dir.path() / "cache").string();
  const std::string page(1000, 'p');
  const std::uint64_t entrySize = EncodeCacheEntry(kStore, "9784000000001", Found(page)).size();
  PageCache cache;
  ASSERT_TRUE(cache.Open(folder, {1, 3 * entrySize}, false).ok());
  const char* codes[] = {"9784000000001", "9784000000002", "9784000000003", "9784000000004"};
  for (const char* code : codes) {
    ASSERT_TRUE(cache.Keep(kStore, code, Found(page)).ok());
    platform::SleepMicroseconds(20000);  // distinct modification times
  }
  EXPECT_FALSE(cache.Find(kStore, codes[0], 1000000));
  for (int k = 1; k < 4; ++k) EXPECT_TRUE(cache.Find(kStore, codes[k], 1000000)) << codes[k];

  const platform::StatusOr<CacheStats> stats = ReadCacheStats(folder);
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats.value().entries, 3u);
  EXPECT_EQ(stats.value().bytes, 3 * entrySize);
  cache.Close();
  const platform::StatusOr<std::size_t> cleared = ClearCache(folder);
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(cleared.value(), 3u);
  EXPECT_EQ(ReadCacheStats(folder).value().entries, 0u);
}

TEST(PageCache, AFolderThatCannotBeMadeOrIsHeldLeavesTheCacheOff) {
  TempDir dir;
  WriteFile(dir.path() / "file", "x");
  PageCache blocked;
  EXPECT_FALSE(blocked.Open((dir.path() / "file" / "cache").string(), {1, 1 << 20}, false).ok());
  EXPECT_FALSE(blocked.On());
  EXPECT_TRUE(blocked.Keep(kStore, kCode, Found("x")).ok());  // off: keeps nothing, quietly
  EXPECT_FALSE(blocked.Find(kStore, kCode, 1000000));

  PageCache first, second;
  const std::string folder = (dir.path() / "cache").string();
  ASSERT_TRUE(first.Open(folder, {1, 1 << 20}, false).ok());
  EXPECT_FALSE(second.Open(folder, {1, 1 << 20}, false).ok());
  EXPECT_FALSE(ClearCache(folder).ok());
}

TEST(PageCacheEntry, NoPasswordIsKeptAndTheOwnerAloneReadsTheCache) {
  TempDir dir;
  const std::string folder = (dir.path() / "made" / "cache").string();
  const std::string withPassword = "http://alice:S3cretPw@127.0.0.1:8080";
  CachedFetch fetch = Found("<html>");
  fetch.productUrl = withPassword + "/product/1.html";
  PageCache cache;
  ASSERT_TRUE(cache.Open(folder, {1, 1 << 20}, false).ok());
  ASSERT_TRUE(cache.Keep(withPassword, kCode, fetch).ok());
  const fs::path entry = fs::path(folder) / CacheEntryName(kStore, kCode);
  EXPECT_EQ(CacheEntryName(withPassword, kCode), entry.filename().string());
  const std::string bytes = ReadFile(entry);
  EXPECT_EQ(bytes.find("S3cretPw"), std::string::npos) << bytes.substr(0, 200);
  EXPECT_EQ(bytes.find("alice"), std::string::npos);
  for (const char* store : {kStore, "http://alice:S3cretPw@127.0.0.1:8080", "http://bob@127.0.0.1:8080"}) {
    SCOPED_TRACE(store);
    const std::optional<CachedFetch> found = cache.Find(store, kCode, 1000000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->productUrl, Found("").productUrl);
  }
#if !defined(_WIN32)
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir.path() / "made").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // what the cache made above its folder too
  ASSERT_EQ(::stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(cache.Keep(withPassword, kCode, fetch).ok());  // replaced through its scratch file
  ASSERT_EQ(::stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// An entry of the release that kept the address as given: under the name of that address.
std::string FirstReleaseEntry(const std::string& store, const std::string& code, const std::string& page) {
  const std::string body = "store " + store + "\ncode " + code + "\nsaved 1000000\nlink " + store +
                           "/product/1.html\nsize " + std::to_string(page.size()) + "\n" + page;
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : body) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(hash));
  return "tarvo page cache 1\nsum " + std::string(sum) + "\n" + body;
}

TEST(PageCacheFolder, OnlyTheCachesOwnFolderIsUsedClearedOrCounted) {
  const std::string withPassword = "http://alice:S3cretPw@127.0.0.1:8080";
  const std::string oldEntry = FirstReleaseEntry(kStore, kCode, "<html>old</html>");
  const std::string oldWithPassword = FirstReleaseEntry(withPassword, "9784088820859", "<html>pw</html>");
  // A first-release entry is named after the address as it was given, password and all.
  const std::string oldWithPasswordName = [&] {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : withPassword + "\n9784088820859") {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(name) + ".page";
  }();
  struct File {
    std::string name, bytes;
  };
  struct Case {
    const char* what;
    std::vector<File> files;  // in the folder before the cache opens it
    bool subfolder;           // a folder in it too
    bool used;                // the cache opens it (and tags it); else refused and left as it was
  };
  const std::vector<Case> cases = {
      {"the user's files", {{"notes.txt", "mine"}, {"report.page", "my page"}}, false, false},
      {"a file with an entry's name that is no entry", {{"0123456789abcdef.page", "not an entry"}}, false, false},
      {"entries and a file of the user's", {{CacheEntryName(kStore, kCode), oldEntry}, {"x.txt", "mine"}}, false, false},
      {"only a folder", {}, true, false},
      {"empty", {}, false, true},
      {"an untagged cache of the first release",
       {{CacheEntryName(kStore, kCode), oldEntry}, {oldWithPasswordName, oldWithPassword}, {"cache.lock", ""}},
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path folder = dir.path() / "folder";
    fs::create_directories(folder);
    for (const File& f : c.files) WriteFile(folder / f.name, f.bytes);
    if (c.subfolder) fs::create_directories(folder / "photos");
    const auto names = [&folder] {
      std::vector<std::string> all;
      for (const fs::directory_entry& e : fs::directory_iterator(folder)) all.push_back(e.path().filename().string());
      std::sort(all.begin(), all.end());
      return all;
    };
    const std::vector<std::string> before = names();

    PageCache cache;
    // A folder refused is refused before anything goes: there the limit of 1 byte would evict all.
    const platform::Status opened = cache.Open(folder.string(), {1, c.used ? 1u << 20 : 1u}, false);
    EXPECT_EQ(opened.ok(), c.used) << opened.detail();
    const platform::StatusOr<CacheStats> stats = ReadCacheStats(folder.string());
    EXPECT_EQ(stats.ok(), c.used);
    if (!c.used) {
      EXPECT_EQ(opened.kind(), platform::StatusKind::kMalformed);
      EXPECT_NE(opened.detail().find("CACHEDIR.TAG"), std::string::npos) << opened.detail();
      EXPECT_FALSE(cache.On());
      EXPECT_FALSE(ClearCache(folder.string()).ok());
      EXPECT_EQ(names(), before);
      for (const File& f : c.files) EXPECT_EQ(ReadFile(folder / f.name), f.bytes) << f.name;
      continue;
    }
    const std::string tag = ReadFile(folder / kCacheTagFileName);
    EXPECT_EQ(tag.substr(0, kCacheTagSignature.size() + 1), std::string(kCacheTagSignature) + "\n");
    EXPECT_NE(tag.find("tarvo"), std::string::npos);
    // The entry that kept a password is gone; the other is served as before.
    EXPECT_FALSE(fs::exists(folder / oldWithPasswordName));
    const std::optional<CachedFetch> kept = cache.Find(kStore, kCode, 1000000);
    EXPECT_EQ(kept.has_value(), !c.files.empty());
    if (kept) {
      EXPECT_EQ(kept->page, "<html>old</html>");
    }
  }
}

TEST(PageCacheFolder, InATaggedFolderOnlyEntriesAreEvictedOrCleared) {
  TempDir dir;
  const std::string folder = (dir.path() / "cache").string();
  const std::string page(1000, 'p');
  const std::uint64_t entrySize = EncodeCacheEntry(kStore, "9784000000001", Found(page)).size();
  {
    PageCache cache;
    ASSERT_TRUE(cache.Open(folder, {1, 1 << 20}, false).ok());
  }
  // Files a user put in the tagged folder, older than any entry, two of them with entry names.
  const std::vector<std::pair<std::string, std::string>> foreign = {
      {"0123456789abcdef.page", std::string(5000, 'u')},
      {CacheEntryName(kStore, "9784000000009"), EncodeCacheEntry(kStore, "9784000000008", Found(page))},
      {"notes.page", "mine"},
  };
  for (const auto& [name, bytes] : foreign) WriteFile(fs::path(folder) / name, bytes);
  platform::SleepMicroseconds(20000);
  PageCache cache;
  ASSERT_TRUE(cache.Open(folder, {1, 2 * entrySize}, false).ok());
  for (const char* code : {"9784000000001", "9784000000002", "9784000000003"}) {
    ASSERT_TRUE(cache.Keep(kStore, code, Found(page)).ok());
    platform::SleepMicroseconds(20000);
  }
  EXPECT_FALSE(cache.Find(kStore, "9784000000001", 1000000));
  EXPECT_TRUE(cache.Find(kStore, "9784000000003", 1000000));
  cache.Close();
  const platform::StatusOr<CacheStats> stats = ReadCacheStats(folder);
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats.value().entries, 2u);
  EXPECT_EQ(stats.value().bytes, 2 * entrySize);
  const platform::StatusOr<std::size_t> cleared = ClearCache(folder);
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(cleared.value(), 2u);
  for (const auto& [name, bytes] : foreign) EXPECT_EQ(ReadFile(fs::path(folder) / name), bytes) << name;
  EXPECT_TRUE(fs::exists(fs::path(folder) / kCacheTagFileName));
}

TEST(PageCacheFolder, WhatIsNoRegularFileAtAnEntrysNameIsFetchedAgain) {
  TempDir dir;
  const fs::path folder = dir.path() / "cache";
  const fs::path entry = folder / CacheEntryName(kStore, kCode);
  const fs::path elsewhere = dir.path() / "elsewhere.page";
  PageCache cache;
  ASSERT_TRUE(cache.Open(folder.string(), {1, 1 << 20}, false).ok());
  WriteFile(elsewhere, EncodeCacheEntry(kStore, kCode, Found("<html>elsewhere</html>")));
  struct Case {
    const char* what;
    void (*arrange)(const fs::path& entry, const fs::path& elsewhere);
  } const cases[] = {
      {"a file larger than an entry may be",
       [](const fs::path& e, const fs::path&) {
         WriteFile(e, "");
         fs::resize_file(e, kMaxCacheEntryBytes + 1);  // sparse: takes no room
       }},
#if !defined(_WIN32)  // the Windows build's reparse points: tests/windows/platform_win32_test.cpp
      {"a link to a whole entry", [](const fs::path& e, const fs::path& o) { fs::create_symlink(o, e); }},
      {"a FIFO (would wait for a writer for ever)",
       [](const fs::path& e, const fs::path&) { ASSERT_EQ(::mkfifo(e.c_str(), 0600), 0); }},
      {"a link to an endless device", [](const fs::path& e, const fs::path&) { fs::create_symlink("/dev/zero", e); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(entry, elsewhere);
    EXPECT_FALSE(cache.Find(kStore, kCode, 1000000));
    ASSERT_TRUE(cache.Keep(kStore, kCode, Found("<html>fetched again</html>")).ok());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    const std::optional<CachedFetch> found = cache.Find(kStore, kCode, 1000000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->page, "<html>fetched again</html>");
    fs::remove(entry);
  }
  EXPECT_EQ(ReadFile(elsewhere), EncodeCacheEntry(kStore, kCode, Found("<html>elsewhere</html>")));
}

}  // namespace
}  // namespace tarvo
