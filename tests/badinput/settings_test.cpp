// The user's settings and store addresses, checked and named.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// The user's settings: a store address that would fail every code is named once a batch, with
// where it was set and what is wrong, and no code is looked up; a number that will not do is
// named with its key and value, and the batch runs with what is used in its place. A password in
// the address reaches neither the output file nor any message or report.
TEST_F(BadInput, SettingsAndAddressesAreCheckedAndNamed) {
  const fs::path ini = InstallDir() / "tarvo.ini";
  const std::string withPassword = "http://alice:S3cret@" + store_.BaseUrl().substr(std::strlen("http://"));
  const std::string notLookedUp = "not looked up (the batch ended before it)";
  struct Row {
    const char* situation;
    std::string store;           // --store ("" none)
    std::string environment{};   // variables set for mardel
    std::string tarvoIni{};      // beside the programs ("" none)
    std::string message{};       // each batch's one message ("" none)
    std::vector<std::string> found = kAll;
    int exitCode = 0;
    std::string reason{};        // mardel's reason for kBefore ("" found)
  };
  const Row rows[] = {
      {"password in the store address", withPassword},
      {"password in an address that refuses connections", "http://alice:S3cret@127.0.0.1:1", "", "",
       "インターネットに接続されていません", none(), 1, "store unreachable: http://127.0.0.1:1: connection refused"},
      {"TARVO_STORE_URL with a space", "", "TARVO_STORE_URL='http://alice:S3cret@127.0.0.1 x'", "",
       "Store address \"http://127.0.0.1 x\" (TARVO_STORE_URL): a space or control character; no code is looked up",
       none(), 1, notLookedUp},
      {"BaseUrl with another scheme", "", "", "[Store]\nBaseUrl=ftp://127.0.0.1\n",
       "Store address \"ftp://127.0.0.1\" (BaseUrl in " + ini.string() +
           "): scheme other than http or https; no code is looked up",
       none(), 1, notLookedUp},
      {"BaseUrl without a host", "", "", "[Store]\nBaseUrl=http://\n",
       "Store address \"http://\" (BaseUrl in " + ini.string() + "): no host; no code is looked up", none(), 1,
       notLookedUp},
      {"TARVO_MIN_INTERVAL_MS not a number", store_.BaseUrl(), "TARVO_MIN_INTERVAL_MS=abc", "",
       "Setting TARVO_MIN_INTERVAL_MS=abc: not a whole number (milliseconds); 0 ms is used"},
      // Once ten minutes between requests without a word.
      {"MinIntervalMs out of range", store_.BaseUrl(), "", "[Store]\nMinIntervalMs=15000000\n",
       "Setting MinIntervalMs=15000000 in " + ini.string() + ": not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"TARVO_DOWNLOAD_TIMEOUT not a number", store_.BaseUrl(), "TARVO_DOWNLOAD_TIMEOUT=abc", "",
       "Setting TARVO_DOWNLOAD_TIMEOUT=abc: not a whole number (seconds); 60 s is used"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    std::error_code error;
    fs::remove(ini, error);
    fs::remove(OutFile(), error);
    fs::remove(OutFile().string() + ".2", error);
    if (!row.tarvoIni.empty()) WriteFile(ini, row.tarvoIni);
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = RunTwoBatches(OutFile().string(), row.store, row.environment);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    const std::vector<std::string> message = row.message.empty() ? none() : std::vector<std::string>{row.message};
    const auto messages = MessagesOfBatches(r.err);
    EXPECT_EQ(messages[0], message) << r.err;
    EXPECT_EQ(messages[1], message) << r.err;
    const Output first = ReadOutput(OutFile());
    EXPECT_EQ(first.Isbns(), row.found) << r.err;
    EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), row.found) << r.err;
    if (!row.reason.empty()) {
      EXPECT_NE(r.err.find(std::string("  not found: ") + kBefore + ": " + row.reason + "\n"), std::string::npos)
          << r.err;
    }
    for (const auto& book : first.rows) {
      ASSERT_GT(book.size(), 16u);
      EXPECT_TRUE(StartsWith(book[16], store_.BaseUrl() + "/product/")) << book[16];
    }
    for (const std::string& text : {r.out, r.err, fs::exists(OutFile()) ? ReadFile(OutFile()) : std::string()}) {
      EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    }
  }
  std::error_code error;
  fs::remove(ini, error);
  // mardel info shows the address without its password, and each warning of the batch.
  const RunResult info = RunProgram((InstallDir() / "mardel").string(), "info",
                                    "TARVO_STORE_URL='http://alice:S3cret@store example' TARVO_MIN_INTERVAL_MS=1.5");
  EXPECT_EQ(info.out.find("S3cret"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Warning:   Store address \"http://store example\" (TARVO_STORE_URL): a space or control "
                          "character\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("Warning:   TARVO_MIN_INTERVAL_MS=1.5: not a whole number (milliseconds); 0 ms is used\n"),
            std::string::npos)
      << info.out;
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
