// The POSIX download layer against a store that misbehaves (tests/support/hostile_store.py on
// 127.0.0.1): how each transport failure is named, the page size limit, stopping, and the
// scratch files that must never be followed or opened when something else stands there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/download_rules.h"
#include "platform/platform.h"
#include "support/hostile_store.h"
#include "support/password_cases.h"
#include "support/pending_listener.h"
#include "support/reach_cases.h"
#include "support/split_url_cases.h"
#include "support/temp_files.h"

namespace tarvo::platform {
namespace {

using test_support::HostileStore;
using test_support::PendingListener;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
namespace fs = std::filesystem;

constexpr std::uint64_t kLimit = kMaxPageBytes;

// A stop button that the token's own poll presses on its `pressAt`th call, as the wait window's
// is seen only when someone services the window.
struct PollCountingButton {
  explicit PollCountingButton(int at) : pressAt(at) {}
  StopToken Token() {
    return StopToken(flag, [](void* b) {
      auto* self = static_cast<PollCountingButton*>(b);
      if (++self->polls == self->pressAt) self->flag.store(true);
    }, this);
  }
  std::atomic<bool> flag{false};
  int polls = 0;
  const int pressAt;
};

// A port that refuses connections: one that was just free.
int ClosedPort() {
  HostileStore gone({});
  return gone.Port();
}

class Download : public ::testing::Test {
 protected:
  void TearDown() override {
    EndDownloadSession();
  }
  std::string Temp() const { return (dir_.path() / "Temp.html").string(); }
  std::string Part() const { return Temp() + ".part"; }
  bool NothingLeft() const { return !fs::exists(fs::symlink_status(Temp())) && !fs::exists(fs::symlink_status(Part())); }
  TempDir dir_;
};

// Every way a download can fail, with the Status the user's message is made from. Whatever the
// failure, neither the page nor its partial file is left.
TEST_F(Download, EachFailureIsNamedAndLeavesNoFile) {
  HostileStore store({"/exact=size:" + std::to_string(kLimit), "/over=size:" + std::to_string(kLimit + 1),
                      "/gzip=gzip-bomb", "/deflate=deflate-bomb", "/endless=endless", "/404=status:404",
                      "/503=status:503", "/reset=reset", "/cut=cut", "/trickle=trickle"});
  ASSERT_TRUE(store.Running());
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/page";
  struct Case {
    const char* name;
    std::string url;
    StatusKind kind;
    const char* detail;
    std::chrono::seconds attemptLimit = kTotalTimeout;
  };
  const Case cases[] = {
      {"page of exactly the limit", store.Url("/exact"), StatusKind::kOk, ""},
      {"page one byte over the limit", store.Url("/over"), StatusKind::kTooLarge, "page larger than 32 MB"},
      {"gzip bomb", store.Url("/gzip"), StatusKind::kTooLarge, "page larger than 32 MB"},
      {"deflate bomb", store.Url("/deflate"), StatusKind::kTooLarge, "page larger than 32 MB"},
      {"body without end", store.Url("/endless"), StatusKind::kTooLarge, "page larger than 32 MB"},
      {"client error", store.Url("/404"), StatusKind::kUnreachable, "HTTP 404"},
      {"server error after the retries", store.Url("/503"), StatusKind::kUnreachable, "HTTP 503"},
      {"connection reset", store.Url("/reset"), StatusKind::kUnreachable, "connection reset"},
      {"connection closed inside the body", store.Url("/cut"), StatusKind::kUnreachable, "connection reset"},
      {"connection refused", refused, StatusKind::kUnreachable, "connection refused"},
      {"body that trickles past the timeout", store.Url("/trickle"), StatusKind::kUnreachable, "timed out", std::chrono::seconds(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status s = DownloadUrlToFile(c.url, Temp(), {}, c.attemptLimit);
    EXPECT_EQ(s.kind(), c.kind) << s.detail();
    EXPECT_EQ(s.detail(), c.detail);
    if (c.kind == StatusKind::kOk) {
      EXPECT_EQ(fs::file_size(Temp()), kLimit);
      fs::remove(Temp());
    } else {
      EXPECT_EQ(s.subject(), c.url);
    }
    EXPECT_TRUE(NothingLeft());
  }
  EXPECT_EQ(store.Requests("/503"), 1 + kMaxRetries);
}

TEST_F(Download, UntrustedCertificateIsNamed) {
  HostileStore store({}, "", true);
  if (store.NoTls()) GTEST_SKIP() << "no openssl to make a certificate with";
  ASSERT_TRUE(store.Running());
  const Status s = DownloadUrlToFile(store.Url("/page", true), Temp());
  EXPECT_EQ(s.kind(), StatusKind::kUnreachable);
  EXPECT_EQ(s.detail(), "certificate not trusted");
  EXPECT_TRUE(NothingLeft());
}

// A stop request ends the download where it is: in the middle of a body that trickles in (it
// would take days), while the server sends nothing, and in the pause before a retry: one that the
// server asked to be 5 s, and one that the caller asked to be at least 60 s (without it the retry
// would come after 250 ms, before the stop). The bound of 10 s only tells "stopped" from "ran on":
// each would take far longer.
TEST_F(Download, StopEndsTheDownloadWhereItIs) {
  HostileStore store({"/trickle=trickle", "/stall=stall", "/busy=status:503:5", "/slow-down=status:429"});
  ASSERT_TRUE(store.Running());
  struct Case {
    const char* path;
    std::chrono::milliseconds leastRetryPause;
  };
  const Case cases[] = {
      {"/trickle", {}},
      {"/stall", {}},
      {"/busy", {}},
      {"/slow-down", std::chrono::seconds(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread button([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      stop.store(true);
    });
    const Status s =
        DownloadUrlToFile(store.Url(c.path), Temp(), StopToken(stop), std::chrono::seconds(60), c.leastRetryPause);
    button.join();
    EXPECT_EQ(s.kind(), StatusKind::kCancelled);
    EXPECT_EQ(s.detail(), "stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(NothingLeft());
  }
  // No retry after the stop, nor before the pauses asked for.
  EXPECT_EQ(store.Requests("/busy"), 1);
  EXPECT_EQ(store.Requests("/slow-down"), 1);
}

// The pause before a retry: growing from 250 ms, or the server's Retry-After up to 5 s, and never
// less than the least pause the caller asks for (the library's interval between requests).
TEST(DownloadRules, PauseBeforeRetry) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    int retry;
    int retryAfterSeconds;
    milliseconds least;
    milliseconds pause;
  };
  const Case cases[] = {
      {"first retry", 0, 0, milliseconds(0), milliseconds(250)},
      {"second retry", 1, 0, milliseconds(0), milliseconds(500)},
      {"Retry-After", 0, 3, milliseconds(0), milliseconds(3000)},
      {"Retry-After past the cap", 1, 120, milliseconds(0), milliseconds(5000)},
      {"least above the own pause", 0, 0, milliseconds(1000), milliseconds(1000)},
      {"least below the own pause", 1, 0, milliseconds(100), milliseconds(500)},
      {"least below Retry-After", 0, 3, milliseconds(1000), milliseconds(3000)},
      {"least above Retry-After", 0, 1, milliseconds(1500), milliseconds(1500)},
      {"least above the cap", 0, 120, milliseconds(8000), milliseconds(8000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Attempt busy(AttemptEnd::kHttpError, 503, c.retryAfterSeconds);
    EXPECT_EQ(PauseBeforeRetry(c.retry, busy, c.least), c.pause);
  }
}

// The token's own poll is what raises the request during a download (the wait window's stop
// button is only seen when someone services the window).
TEST_F(Download, TokenIsPolledWhileTheBodyArrives) {
  HostileStore store({"/endless=endless"});
  ASSERT_TRUE(store.Running());
  PollCountingButton button(20);
  const StopToken token = button.Token();
  EXPECT_EQ(DownloadUrlToFile(store.Url("/endless"), Temp(), token).kind(), StatusKind::kCancelled);
  EXPECT_GE(button.polls, 20);
  EXPECT_TRUE(NothingLeft());
}

// Why an address cannot be reached, in a few words: mardel names the cause of an unreachable store.
TEST(Reachability, SaysWhyNot) {
  HostileStore store({});
  ASSERT_TRUE(store.Running());
  EXPECT_TRUE(Reach(store.Url("/")).ok());
  test_support::ExpectReachSaysWhyNot(ClosedPort());
}

// The reachability probe gives up a connection still pending when a stop is asked. The pending
// connection: a listener whose queue is full, so that the system answers no further one.
TEST(Reachability, StopEndsAPendingConnection) {
  PendingListener listener;
  ASSERT_TRUE(listener.Listening());
  PollCountingButton button(5);
  EXPECT_EQ(Reach(listener.Url() + "/", button.Token()).kind(), StatusKind::kCancelled);
  EXPECT_EQ(button.polls, 5);  // asked until it said stop, and not after
}

// Whatever stands where the page or its partial file goes is replaced, never followed or opened;
// a folder there is said, naming it.
TEST_F(Download, ScratchFilesAreMadeFreshAndNeverFollowed) {
  TempDir serve;
  WriteFile(serve.path() / "page.html", "<html>the page</html>\n");
  HostileStore store({}, serve.path().string());
  ASSERT_TRUE(store.Running());
  const fs::path target = dir_.path() / "precious.txt";
  struct Case {
    const char* name;
    void (*arrange)(const std::string& temp, const fs::path& target);
    bool saved;
    bool partNamed;  // a failure names the partial file (else the page's file)
  };
  const Case cases[] = {
      {"link at the partial file", [](const std::string& temp, const fs::path& t) { fs::create_symlink(t, temp + ".part"); },
       true, false},
      {"link at the page's file", [](const std::string& temp, const fs::path& t) { fs::create_symlink(t, temp); }, true,
       false},
      {"dangling link at the partial file",
       [](const std::string& temp, const fs::path& t) { fs::create_symlink(t.string() + ".new", temp + ".part"); }, true,
       false},
      {"FIFO at the partial file", [](const std::string& temp, const fs::path&) { ::mkfifo((temp + ".part").c_str(), 0600); },
       true, false},
      {"FIFO at the page's file", [](const std::string& temp, const fs::path&) { ::mkfifo(temp.c_str(), 0600); }, true,
       false},
      {"folder at the partial file",
       [](const std::string& temp, const fs::path&) { fs::create_directory(temp + ".part"); }, false, true},
      {"folder at the page's file", [](const std::string& temp, const fs::path&) { fs::create_directory(temp); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(target, "keep me");
    c.arrange(Temp(), target);
    const Status s = DownloadUrlToFile(store.Url("/page.html"), Temp());
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_FALSE(fs::exists(target.string() + ".new"));
    if (c.saved) {
      EXPECT_TRUE(s.ok()) << s.detail();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Temp())));
      EXPECT_EQ(ReadFile(Temp()), "<html>the page</html>\n");
      EXPECT_FALSE(fs::exists(fs::symlink_status(Part())));
    } else {
      EXPECT_EQ(s.kind(), StatusKind::kWriteFailed);
      EXPECT_EQ(s.subject(), c.partNamed ? Part() : Temp());
      EXPECT_FALSE(s.detail().empty());
    }
    std::error_code error;
    fs::remove(Temp(), error);
    fs::remove(Part(), error);
  }
}

// The store's user and password go with its own scheme, host and port only: the table that the
// Windows build's test runs too.
TEST_F(Download, StorePasswordGoesOnlyToTheStore) {
  HostileStore other({"/guarded=guarded"});
  ASSERT_TRUE(other.Running());
  HostileStore store({"/guarded=guarded", "/named=guarded", "/to-self=redirect:/guarded",
                      "/to-other=redirect:" + other.Url("/guarded"), "/by-name=redirect:http://localhost:{port}/named"});
  ASSERT_TRUE(store.Running());
  test_support::ExpectStorePasswordGoesOnlyToTheStore(store, other, Temp());
}

// The parts of an address as libcurl reads it; the Windows build's test checks the same table.
TEST(SplitUrl, PartsAsTheDownloadReadsThem) {
  for (const test_support::SplitUrlCase& c : test_support::kSplitUrlCases) {
    SCOPED_TRACE(c.url);
    const StatusOr<UrlParts> parts = SplitUrl(c.url);
    ASSERT_EQ(parts.ok(), c.valid) << parts.status().detail();
    if (!c.valid) {
      EXPECT_EQ(parts.status().kind(), StatusKind::kMalformed);
      EXPECT_EQ(parts.status().detail(), "not a valid address");
      continue;
    }
    EXPECT_EQ(parts.value().scheme, c.scheme);
    EXPECT_EQ(parts.value().userInfo, c.userInfo);
    EXPECT_EQ(parts.value().host, c.host);
    EXPECT_EQ(parts.value().port, c.port);
    EXPECT_EQ(parts.value().path, c.path);
  }
}

}  // namespace
}  // namespace tarvo::platform
