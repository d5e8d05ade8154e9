// A store that misbehaves at the transport level.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// A store that misbehaves at the transport level: the product page of kCode comes from a
// hostile store (its search page links there the first time), or the whole store speaks TLS
// with a certificate nobody trusts. Each batch stays bounded in time and disk: it goes on with
// the next code, keeps every book it found, and leaves nothing of the failed page behind. The
// failed code is counted in one message at the end of its batch, mardel names its cause, and
// the exit status says not every code was looked up.
TEST_F(BadInput, HostileStoreEndsOneCodeOnly) {
  HostileStore hostile({"/over=size:" + std::to_string(platform::kMaxPageBytes + 1), "/gzip=gzip-bomb",
                        "/deflate=deflate-bomb", "/endless=endless", "/trickle=trickle", "/reset=reset", "/cut=cut",
                        "/busy=status:503:1"});
  ASSERT_TRUE(hostile.Running());
  HostileStore tls({}, "", true);
  // The plug-in learns the product page's fate only from the host's download: its message
  // names the page; mardel, which made the download, names the cause.
  const std::string productFailed =
      std::string("1件のコードはページをダウンロードできず、検索できませんでした（最初: ") + kCode + " 商品ページ）";
  const std::string everySearchFailed = std::string("3件のコードはページをダウンロードできず、検索できませんでした（最初: ") +
                                        kBefore + " 検索ページ: certificate not trusted）";
  struct Row {
    const char* situation;
    std::string product;                // the product page's path on the hostile store
    const char* cause;                  // the download's words, in mardel's reason for kCode
    bool tlsStore = false;              // the whole store is the TLS one
    const char* timeout = "";           // TARVO_DOWNLOAD_TIMEOUT
    std::vector<std::string> first = kWithoutCode;
    std::vector<std::string> second = kAll;
  };
  const Row rows[] = {
      {"product page over 32 MB", "/over", "product page could not be downloaded: page larger than 32 MB"},
      {"product page a gzip bomb", "/gzip", "product page could not be downloaded: page larger than 32 MB"},
      {"product page a deflate bomb", "/deflate", "product page could not be downloaded: page larger than 32 MB"},
      {"product page without end", "/endless", "product page could not be downloaded: page larger than 32 MB"},
      {"product page trickling past the timeout", "/trickle", "product page could not be downloaded: timed out", false,
       "2"},
      {"connection reset", "/reset", "product page could not be downloaded: connection reset"},
      {"connection closed inside the body", "/cut", "product page could not be downloaded: connection reset"},
      {"HTTP 503 after the retries", "/busy", "product page could not be downloaded: HTTP 503"},
      {"store with an untrusted certificate", "", "search page could not be downloaded: certificate not trusted", true,
       "", none(), none()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    if (row.tlsStore && tls.NoTls()) continue;  // no openssl to make a certificate with
    serve_ = row.product.empty() ? Serve() : FirstTime(kSearchPath, SearchPage(hostile.Url(row.product)));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    const std::string environment = *row.timeout == '\0' ? "" : std::string("TARVO_DOWNLOAD_TIMEOUT=") + row.timeout;
    const std::string store = row.tlsStore ? tls.Url("", true) : store_.BaseUrl();
    const RunResult r = RunTwoBatches(OutFile().string(), store, environment);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(ReadOutput(OutFile()).Isbns(), row.first) << r.err;
    EXPECT_EQ(ReadOutput(OutFile().string() + ".2").Isbns(), row.second) << r.err;
    EXPECT_NE(r.err.find(std::string("  not found: ") + kCode + ": " + row.cause), std::string::npos) << r.err;
    // One message a batch whose codes failed: the first batch's, and the second's too when
    // every page of the store fails.
    const std::string& expected = row.tlsStore ? everySearchFailed : productFailed;
    const auto messages = MessagesOfBatches(r.err);
    EXPECT_EQ(messages[0], std::vector<std::string>{expected}) << r.err;
    EXPECT_EQ(messages[1], row.tlsStore ? std::vector<std::string>{expected} : none()) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_.path() / "Temp.html.part")));
    if (fs::exists(data_.path() / "Temp.html")) {
      EXPECT_LE(fs::file_size(data_.path() / "Temp.html"), 1u << 20);
    }
    std::error_code error;
    fs::remove(OutFile(), error);
    fs::remove(OutFile().string() + ".2", error);
  }
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
