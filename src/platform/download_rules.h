// What both download implementations share: how one attempt ended, whether it is worth another
// try and after what pause, and the Status that a failed download returns. Written once so that
// the Windows and the POSIX build retry alike and name a failure in the same words.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/status.h"
#include "platform/stop_token.h"

namespace tarvo::platform {

// How one attempt at a download ended.
enum class AttemptEnd {
  kSaved,            // the page is in its file
  kRefused,          // the server refused the connection, or it could not be made
  kHostNotFound,     // the host name does not resolve
  kTimedOut,         // no connection or no whole answer in time
  kUntrusted,        // the server's certificate is not trusted
  kSecureChannel,    // the TLS handshake failed otherwise
  kReset,            // the connection was reset or closed before the answer was whole
  kHttpError,        // the server answered with a status of 400 or above
  kWriteFailed,      // the page could not be written to its file
  kTooLarge,         // the page passed kMaxPageBytes and was cut off
  kCancelled,        // the user asked to stop
  kOther,            // anything else the system reports
};

struct Attempt {
  Attempt() = default;
  explicit Attempt(AttemptEnd how, int status = 0, int retryAfter = 0)
      : end(how), httpStatus(status), retryAfterSeconds(retryAfter) {}

  AttemptEnd end = AttemptEnd::kOther;
  int httpStatus = 0;          // the answer's status, when there was one
  int retryAfterSeconds = 0;   // the answer's Retry-After in seconds, 0 when it had none
  std::string file;            // kWriteFailed: the file that could not be written (empty: the page's)
  std::string systemWords;     // kWriteFailed: what the system said, when it said something
};

// The most a page may hold after decompression. The plug-in reads a page whole into memory, in a
// 32-bit process; a page this size is many times any real product page, so a larger one is a
// broken or hostile server (an endless body, a compression bomb), stopped here before it fills
// the disk or the address space.
inline constexpr std::uint64_t kMaxPageBytes = 32u * 1024 * 1024;

// What both platforms send and wait for: the browser-like agent the store's pages are made for,
// the most a connection may take to be made, and the most the reachability check waits.
inline constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";
inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr std::chrono::milliseconds kReachTimeout{5000};

// A stop request is looked at at least this often while a download waits: during a pause
// between tries, and (POSIX) while the transfer stalls.
inline constexpr std::chrono::milliseconds kStopPollInterval{50};

// The most redirects one attempt follows.
inline constexpr int kMaxRedirects = 10;

// `parts` as SplitUrl gives them, from what a system parser made of `url`: the scheme in lower
// case, a path ("/" when none); kMalformed naming `url` when the scheme is neither http nor
// https, the host is empty or holds "@", "\", "/", a space or a control character, or the port
// is not a number from 1 to 65535.
StatusOr<UrlParts> CheckedUrlParts(UrlParts parts, const std::string& url);

// A download is tried at most this many times more after its first attempt.
inline constexpr int kMaxRetries = 2;

// A refused connection, 429 and 5xx are worth another try; a timeout already waited long
// enough, and every other answer would come again.
bool WorthRetrying(const Attempt& attempt);

// The pause before retry number `retry` (0 for the first): 250 ms, then 500 ms, or the server's
// Retry-After when it gave one, capped at 5 s so that a batch never stalls on one store's word;
// and never less than `least`, whatever the server said.
std::chrono::milliseconds PauseBeforeRetry(int retry, const Attempt& attempt,
                                           std::chrono::milliseconds least = std::chrono::milliseconds(0));

// The one retry loop of both platforms: `attempt` (one try at the page, its own stop checks
// inside) is made until it saves the page, ends in a way not worth another try, or has been
// retried kMaxRetries times, with PauseBeforeRetry (at least `leastPause`) between tries. A stop
// before a try or during a pause ends the download as kCancelled. The status is DownloadStatus of
// the last try.
Status DownloadWithRetries(const std::string& url, const std::string& path, const StopToken& stop,
                           std::chrono::milliseconds leastPause, const std::function<Attempt()>& attempt);

// The reachability check's walk over the `count` addresses of `url`'s host, for both platforms:
// `connects(k, deadline, stopped)` tries address k until `deadline` (MonotonicMicroseconds) or a
// stop, setting `stopped` when the stop ended it. The walk ends at the first address that
// connects (ok), at a stop (kCancelled, "stopped"), and at the end of the list or kReachTimeout
// after it began (kUnreachable naming `url`: "connection refused" or "timed out").
Status WalkAddresses(const std::string& url, std::size_t count, const StopToken& stop,
                     const std::function<bool(std::size_t k, std::int64_t deadline, bool& stopped)>& connects);

// The status of a download that ended with `attempt`: kWriteFailed naming the file (`path` unless
// the attempt names another), kTooLarge ("page larger than 32 MB") and kCancelled ("stopped")
// naming `url`, else kUnreachable naming `url`, with the cause in a few words ("connection
// refused", "certificate not trusted", "HTTP 503", ...), the same on every platform.
Status DownloadStatus(const Attempt& attempt, const std::string& url, const std::string& path);

}  // namespace tarvo::platform
