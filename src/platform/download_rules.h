// What both download implementations share: how one attempt ended, whether it is worth another
// try and after what pause, and the Status that a failed download returns. Written once so that
// the Windows and the POSIX build retry alike and name a failure in the same words.
#pragma once

#include <chrono>
#include <string>

#include "platform/status.h"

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
  kOther,            // anything else the system reports
};

struct Attempt {
  AttemptEnd end = AttemptEnd::kOther;
  int httpStatus = 0;          // the answer's status, when there was one
  int retryAfterSeconds = 0;   // the answer's Retry-After in seconds, 0 when it had none
};

// A download is tried at most this many times more after its first attempt.
inline constexpr int kMaxRetries = 2;

// A refused connection, 429 and 5xx are worth another try; a timeout already waited long
// enough, and every other answer would come again.
bool WorthRetrying(const Attempt& attempt);

// The pause before retry number `retry` (0 for the first): 250 ms, then 500 ms, or the server's
// Retry-After when it gave one, capped at 5 s so that a batch never stalls on one store's word.
std::chrono::milliseconds PauseBeforeRetry(int retry, const Attempt& attempt);

// The status of a download that ended with `attempt`: kWriteFailed naming `path`, else
// kUnreachable naming `url`, with the cause in a few words ("connection refused",
// "certificate not trusted", "HTTP 503", ...), the same on every platform.
Status DownloadStatus(const Attempt& attempt, const std::string& url, const std::string& path);

}  // namespace tarvo::platform
