// The settings: each read from its sources in order, a number within its range or named with
// the reason and what is used instead, and the README's table as the settings table writes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "settings/cache_setting.h"
#include "settings/download_timeout.h"
#include "settings/info.h"
#include "settings/library_setting.h"
#include "settings/sources.h"
#include "settings/store_setting.h"
#include "settings/table.h"
#include "sjis/text.h"
#include "support/temp_files.h"

namespace tarvo {
namespace {

// The variable comes before tarvo.ini; a value that is no whole number from 0 to the cap counts
// as absent there, and its warning names it, says why and what is used; what neither gives is 0.
TEST(MinInterval, TakesAWholeNumberOfMillisecondsOrSaysWhyNot) {
  const test_support::TempDir folder;
  const std::string ini = (folder.path() / kPluginSettingsFile).string();
  struct Case {
    const char* variable;
    const char* iniValue;  // nullptr: no tarvo.ini
    std::int64_t interval;
    const char* source;  // "variable", "file" or "" for the default
    const char* warning = "";  // what the setting's warning says ("" none)
  };
  const Case cases[] = {
      {"250", nullptr, 250, "variable"},
      {" 40 ", nullptr, 40, "variable"},
      {"0", nullptr, 0, "variable"},
      {"", nullptr, 0, ""},
      {"-5", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=-5: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"1.5", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=1.5: not a whole number (milliseconds); 0 ms is used"},
      {"abc", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=abc: not a whole number (milliseconds); 0 ms is used"},
      {"12ms", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=12ms: not a whole number (milliseconds); 0 ms is used"},
      {"600000", nullptr, kMaxMinIntervalMs, "variable"},
      // Out of range is never taken as the nearest bound: ten minutes between requests by a typo.
      {"600001", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=600001: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"99999999999999999999999", nullptr, 0, "",
       "TARVO_MIN_INTERVAL_MS=99999999999999999999999: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"", "300", 300, "file"},
      {"", " 7 ", 7, "file"},
      {"", "", 0, ""},
      {"", "-1", 0, "", "MinIntervalMs=-1 in @: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"", "fast", 0, "", "MinIntervalMs=fast in @: not a whole number (milliseconds); 0 ms is used"},
      {"", "15000000", 0, "", "MinIntervalMs=15000000 in @: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"100", "300", 100, "variable"},
      {"0", "300", 0, "variable"},
      {"x", "300", 300, "file", "TARVO_MIN_INTERVAL_MS=x: not a whole number (milliseconds); 300 ms is used"},
      {"x", "y", 0, "",
       "TARVO_MIN_INTERVAL_MS=x: not a whole number (milliseconds); 0 ms is used\n"
       "MinIntervalMs=y in @: not a whole number (milliseconds); 0 ms is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("variable \"") + c.variable + "\", tarvo.ini " + (c.iniValue ? c.iniValue : "(none)"));
    std::error_code error;
    std::filesystem::remove(ini, error);
    if (c.iniValue != nullptr) test_support::WriteFile(ini, std::string("[Store]\nMinIntervalMs=") + c.iniValue + "\n");
    platform::SetEnvironmentValue(kMinIntervalVariable, c.variable);
    const IntervalSetting setting = ResolveMinInterval(folder.path().string());
    EXPECT_EQ(setting.milliseconds, c.interval);
    const std::string source = std::string(c.source) == "variable" ? kMinIntervalVariable
                               : std::string(c.source) == "file"   ? ini
                                                                   : "";
    EXPECT_EQ(setting.source, source);
    EXPECT_TRUE(setting.problem.ok());
    EXPECT_EQ(setting.warning, ReplaceAll(c.warning, "@", ini));
  }
  platform::SetEnvironmentValue(kMinIntervalVariable, "");
}

// A store address that would fail every code is named with the reason; a password in it is never
// shown.
TEST(StoreAddress, IsCheckedAndShownWithoutItsPassword) {
  struct Case {
    const char* url;
    const char* problem;  // "" none
    const char* shown;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "", "http://127.0.0.1:8080"},
      {"HTTPS://store.example/", "", "HTTPS://store.example/"},
      {"http://[::1]:80", "", "http://[::1]:80"},
      {"https://alice:S3cret@store.example", "", "https://store.example"},
      // Unencoded, an "@" of a password leaves the download no host it can read.
      {"https://alice:p@ss@store.example:8443/x?y=@", "two \"@\" before the host (in a user name or password, write \"@\" as %40)",
       "https://store.example:8443/x?y=@"},
      {"https://alice:p%40ss@store.example:8443", "", "https://store.example:8443"},
      {"http://bob@store.example", "", "http://store.example"},
      {"http://store.example/a@b", "", "http://store.example/a@b"},
      {"http://store example", "a space or control character", "http://store example"},
      {"http://store.example\t", "a space or control character", "http://store.example\t"},
      {"ftp://store.example", "scheme other than http or https", "ftp://store.example"},
      {"store.example", "scheme other than http or https", "store.example"},
      {"http://", "no host", "http://"},
      {"http:///netstore", "no host", "http:///netstore"},
      {"https://alice:S3cret@", "no host", "https://"},
      {"http://:8080", "no host", "http://:8080"},
      {"http://store.example:80a", "port not a number", "http://store.example:80a"},
      {"http://store.example:", "port not a number", "http://store.example:"},
      {"http://store.example:99999", "port beyond 65535", "http://store.example:99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(StoreUrlProblem(c.url), c.problem);
    EXPECT_EQ(UrlWithoutCredentials(c.url), c.shown);
  }
  // A refused address in a message: a password that ends the host early (its unencoded "/") is
  // not shown either.
  const struct {
    const char* url;
    const char* shown;
  } refused[] = {
      {"http://alice:pa/ssW0rdX@127.0.0.1:18431", "http://...@127.0.0.1:18431"},
      {"http://alice:S3cret@store example", "http://store example"},
      {"http://store.example:80a", "http://store.example:80a"},
  };
  for (const auto& r : refused) {
    EXPECT_NE(StoreUrlProblem(r.url), "") << r.url;
    EXPECT_EQ(AddressForMessage(r.url), r.shown);
  }
  // The warning names where the address was set, and never its password.
  platform::SetEnvironmentValue(kStoreUrlVariable, "http://alice:S3cret@store example");
  const StoreSetting fromVariable = ResolveStoreSetting("/nonexistent");
  EXPECT_EQ(fromVariable.warning,
            "Store address \"http://store example\" (TARVO_STORE_URL): a space or control character");
  platform::SetEnvironmentValue(kStoreUrlVariable, "");
  const test_support::TempDir folder;
  const std::string ini = (folder.path() / kPluginSettingsFile).string();
  test_support::WriteFile(ini, "[Store]\nBaseUrl=gopher://store.example\n");
  EXPECT_EQ(ResolveStoreSetting(folder.path().string()).warning,
            "Store address \"gopher://store.example\" (BaseUrl in " + ini + "): scheme other than http or https");
  test_support::WriteFile(ini, "[Store]\nBaseUrl=https://store.example\n");
  EXPECT_EQ(ResolveStoreSetting(folder.path().string()).warning, "");
}

// TARVO_DOWNLOAD_TIMEOUT: whole seconds from 1 to 600; anything else is named and 60 s is used.
TEST(DownloadTimeout, TakesWholeSecondsOrSaysWhyNot) {
  struct Case {
    const char* value;
    std::int64_t seconds;
    const char* warning;
  };
  const Case cases[] = {
      {"", 60, ""},
      {"5", 5, ""},
      {" 600 ", 600, ""},
      {"0", 60, "TARVO_DOWNLOAD_TIMEOUT=0: not in range 1 to 600 (seconds); 60 s is used"},
      {"601", 60, "TARVO_DOWNLOAD_TIMEOUT=601: not in range 1 to 600 (seconds); 60 s is used"},
      {"-3", 60, "TARVO_DOWNLOAD_TIMEOUT=-3: not in range 1 to 600 (seconds); 60 s is used"},
      {"abc", 60, "TARVO_DOWNLOAD_TIMEOUT=abc: not a whole number (seconds); 60 s is used"},
      {"2.5", 60, "TARVO_DOWNLOAD_TIMEOUT=2.5: not a whole number (seconds); 60 s is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    platform::SetEnvironmentValue(kDownloadTimeoutVariable, c.value);
    const DownloadTimeoutSetting setting = ResolveDownloadTimeout();
    EXPECT_EQ(setting.limit, std::chrono::seconds(c.seconds));
    EXPECT_EQ(setting.warning, c.warning);
  }
  platform::SetEnvironmentValue(kDownloadTimeoutVariable, "");
}

// The page cache's settings: Days and the folder from the variable before tarvo.ini, MaxMB from
// tarvo.ini alone. A Days value that will not do leaves no cache, even when tarvo.ini has one that
// would; a MaxMB that will not do leaves 200 MB.
TEST(CacheSetting, TakesDaysSizeAndFolderOrSaysWhyNot) {
  const test_support::TempDir folder;
  const std::string ini = (folder.path() / kPluginSettingsFile).string();
  struct Case {
    const char* daysVariable;
    const char* dirVariable;
    const char* cacheSection;  // nullptr: no tarvo.ini
    int days;
    std::int64_t maxMB;
    const char* folder;  // "@" stands for the data folder
    const char* warning = "";
  };
  const Case cases[] = {
      {"", "", nullptr, 0, 200, ""},
      {"30", "", nullptr, 30, 200, "@tarvo-cache"},
      {"", "", "Days=7\nMaxMB=50\nFolder=/var/cache/t/\n", 7, 50, "/var/cache/t"},
      {"3", "/tmp/c", "Days=7\nFolder=/var/cache/t\n", 3, 200, "/tmp/c"},
      {"0", "", nullptr, 0, 200, "", "TARVO_CACHE_DAYS=0: not in range 1 to 365; no page cache"},
      {"x", "", "Days=7\n", 0, 200, "", "TARVO_CACHE_DAYS=x: not a whole number; no page cache"},
      {"", "", "Days=366\n", 0, 200, "", "Days=366 in @ini: not in range 1 to 365; no page cache"},
      {"2", "", "MaxMB=0\n", 2, 200, "@tarvo-cache", "MaxMB=0 in @ini: not in range 1 to 100000; 200 MB is used"},
      {"", "", "Days=5\nMaxMB=lots\n", 5, 200, "@tarvo-cache",
       "MaxMB=lots in @ini: not a whole number; 200 MB is used"},
  };
  const std::string dataDir = "/data/";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.daysVariable) + " | " + c.dirVariable + " | " + (c.cacheSection ? c.cacheSection : "-"));
    std::error_code error;
    std::filesystem::remove(ini, error);
    if (c.cacheSection != nullptr) test_support::WriteFile(ini, std::string("[Cache]\n") + c.cacheSection);
    platform::SetEnvironmentValue(kCacheDaysVariable, c.daysVariable);
    platform::SetEnvironmentValue(kCacheDirVariable, c.dirVariable);
    const CacheSetting setting = ResolveCacheSetting(folder.path().string(), dataDir);
    EXPECT_EQ(setting.days, c.days);
    EXPECT_EQ(setting.maxMB, c.maxMB);
    EXPECT_EQ(setting.folder, ReplaceAll(c.folder, "@", dataDir));
    EXPECT_EQ(setting.warning, ReplaceAll(ReplaceAll(c.warning, "@ini", ini), "@", dataDir));
  }
  platform::SetEnvironmentValue(kCacheDaysVariable, "");
  platform::SetEnvironmentValue(kCacheDirVariable, "");
}

// [Library]: Use and BaseUrl from their variables before tarvo.ini, MinIntervalMs from tarvo.ini. The
// first value set decides; one that will not do is named with what is used instead: off for Use,
// the default for the others (an address is checked as the store's is).
TEST(LibrarySetting, TakesUseAddressAndIntervalOrSaysWhyNot) {
  const test_support::TempDir folder;
  const std::string ini = (folder.path() / kPluginSettingsFile).string();
  struct Case {
    const char* useVariable;
    const char* urlVariable;
    const char* librarySection;  // nullptr: no tarvo.ini
    LibraryUse use;
    const char* url;
    std::int64_t interval;
    const char* warning = "";  // "<ini>" stands for tarvo.ini's path
  };
  const Case cases[] = {
      {"", "", nullptr, LibraryUse::kOff, "https://ndlsearch.ndl.go.jp", 1000},
      {"fallback", "", nullptr, LibraryUse::kFallback, "https://ndlsearch.ndl.go.jp", 1000},
      {" Both ", "", nullptr, LibraryUse::kBoth, "https://ndlsearch.ndl.go.jp", 1000},
      {"READINGS", "", nullptr, LibraryUse::kReadings, "https://ndlsearch.ndl.go.jp", 1000},
      {"", "", "Use=readings\nBaseUrl=http://127.0.0.1:8081/\nMinIntervalMs=0\n", LibraryUse::kReadings,
       "http://127.0.0.1:8081", 0},
      {"off", "http://localhost:9", "Use=both\nBaseUrl=http://127.0.0.1:8081\n", LibraryUse::kOff,
       "http://localhost:9", 1000},
      {"", "", "BaseUrl=https://library.example//\nMinIntervalMs= 2500 \n", LibraryUse::kOff,
       "https://library.example", 2500},
      {"yes", "", "Use=both\n", LibraryUse::kOff, "https://ndlsearch.ndl.go.jp", 1000,
       "TARVO_LIBRARY=yes: not off, fallback, readings or both; off is used"},
      {"", "", "Use=fall back\n", LibraryUse::kOff, "https://ndlsearch.ndl.go.jp", 1000,
       "Use=fall back in <ini>: not off, fallback, readings or both; off is used"},
      {"both", "ftp://library.example", "BaseUrl=http://127.0.0.1:8081\n", LibraryUse::kBoth,
       "https://ndlsearch.ndl.go.jp", 1000,
       "Library address \"ftp://library.example\" (TARVO_LIBRARY_URL): scheme other than http or https; "
       "https://ndlsearch.ndl.go.jp is used"},
      {"both", "", "BaseUrl=http://alice:pa/ss@127.0.0.1:8081\n", LibraryUse::kBoth, "https://ndlsearch.ndl.go.jp",
       1000,
       "Library address \"http://...@127.0.0.1:8081\" (BaseUrl in <ini>): port not a number; "
       "https://ndlsearch.ndl.go.jp is used"},
      {"both", "", "MinIntervalMs=-1\n", LibraryUse::kBoth, "https://ndlsearch.ndl.go.jp", 1000,
       "MinIntervalMs=-1 in <ini>: not in range 0 to 600000 (milliseconds); 1000 ms is used"},
      {"maybe", "http://", "MinIntervalMs=soon\n", LibraryUse::kOff, "https://ndlsearch.ndl.go.jp", 1000,
       "TARVO_LIBRARY=maybe: not off, fallback, readings or both; off is used\n"
       "Library address \"http://\" (TARVO_LIBRARY_URL): no host; https://ndlsearch.ndl.go.jp is used\n"
       "MinIntervalMs=soon in <ini>: not a whole number (milliseconds); 1000 ms is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.useVariable) + " | " + c.urlVariable + " | " + (c.librarySection ? c.librarySection : "-"));
    std::error_code error;
    std::filesystem::remove(ini, error);
    if (c.librarySection != nullptr) test_support::WriteFile(ini, std::string("[Library]\n") + c.librarySection);
    platform::SetEnvironmentValue(kLibraryUseVariable, c.useVariable);
    platform::SetEnvironmentValue(kLibraryUrlVariable, c.urlVariable);
    const SettingSources sources = SettingSources::Plugin(folder.path().string());
    const LibrarySetting setting = ResolveLibrarySetting(sources);
    EXPECT_EQ(setting.use, c.use);
    EXPECT_EQ(setting.url, c.url);
    EXPECT_EQ(setting.minIntervalMs, c.interval);
    const std::string warning = ReplaceAll(c.warning, "<ini>", ini);
    EXPECT_EQ(setting.warning, warning);
    // A batch warns of each line once, as of the store's settings.
    std::string startWarnings;
    for (const std::string& line : StartWarnings(sources)) startWarnings += (startWarnings.empty() ? "" : "\n") + line;
    EXPECT_EQ(startWarnings, warning);
  }
  platform::SetEnvironmentValue(kLibraryUseVariable, "");
  platform::SetEnvironmentValue(kLibraryUrlVariable, "");
}

// The sources are asked in their order: a settings file put between the environment and tarvo.ini
// gives what it sets, and tarvo.ini the rest; a file that cannot be read is passed over.
TEST(SettingSources, AreAskedInOrder) {
  const test_support::TempDir folder;
  const std::string first = (folder.path() / "first.ini").string();
  const std::string plugin = (folder.path() / kPluginSettingsFile).string();
  test_support::WriteFile(first, "[Store]\nMinIntervalMs=250\n");
  test_support::WriteFile(plugin, "[Store]\nMinIntervalMs=900\nBaseUrl=https://store.example\n");
  SettingSources sources = SettingSources::Plugin(folder.path().string());
  sources.list.insert(sources.list.begin() + 1, {SettingSource::Kind::kPluginFile, first});
  EXPECT_EQ(ResolveMinInterval(sources).milliseconds, 250);
  EXPECT_EQ(ResolveMinInterval(sources).source, first);
  EXPECT_EQ(ResolveStoreSetting(sources).url, "https://store.example");
  EXPECT_EQ(ResolveStoreSetting(sources).source, plugin);

  test_support::WriteFile(first, std::string(platform::kMaxSettingsFileBytes + 1, ';'));
  const IntervalSetting passedOver = ResolveMinInterval(sources);
  EXPECT_EQ(passedOver.milliseconds, 900);
  EXPECT_EQ(passedOver.problem.kind(), platform::StatusKind::kTooLarge);
}

#if defined(TARVO_README)
// The README's settings table is the one the settings table writes (tarvo_settings_table
// README.md writes it again).
TEST(SettingsTable, IsTheReadmes) {
  std::ifstream in(TARVO_README, std::ios::binary);
  std::ostringstream readme;
  readme << in.rdbuf();
  const std::string text = readme.str();
  ASSERT_TRUE(WithSettingsTable(text).has_value()) << "no settings table in " << TARVO_README;
  const std::size_t begin = text.find('\n', text.find(kSettingsTableBegin)) + 1;
  const std::string table = text.substr(begin, text.find(kSettingsTableEnd, begin) - begin);
  EXPECT_EQ(table, SettingsMarkdownTable()) << "run: tarvo_settings_table " << TARVO_README;
}
#endif

}  // namespace
}  // namespace tarvo
