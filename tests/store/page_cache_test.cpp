// The page cache's entries: only a whole entry of the same store and code is served, and only
// while it is fresh; beyond the size limit the oldest go first.
#include "store/page_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    bool noHit;
    int days;
    std::int64_t age;
    bool served;
  } cases[] = {
      {"found, within its days", false, 3, 3 * kDay - 1, true},
      {"found, its days over", false, 3, 3 * kDay, false},
      {"no hit, within a day", true, 30, kDay - 1, true},
      {"no hit, a day old, whatever the days", true, 30, kDay, false},
      {"saved in the future (clock set back)", false, 3, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PageCache cache;
    ASSERT_TRUE(cache.Open((dir.path() / "cache").string(), {c.days, 1 << 20}, false).ok());
    CachedFetch fetch = Found("<html>", kSaved);
    if (c.noHit) fetch.productUrl.clear();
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

}  // namespace
}  // namespace tarvo
