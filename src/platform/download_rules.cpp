/*
 * Shared download rules of both builds. A platform supplies one try at a page as an Attempt, and
 * DownloadWithRetries repeats it under WorthRetrying and PauseBeforeRetry, waiting through
 * PauseUnlessStopped. The last try becomes a Status through DownloadStatus, which words the cause
 * with CauseOf. CheckedUrlParts vets what a system URL parser produced, and WalkAddresses drives
 * the reachability check's connects under one shared deadline. The StopToken is polled before
 * every try, during every pause and before every address, so a stop ends any of them early as
 * kCancelled.
 */
#include "platform/download_rules.h"

#include <algorithm>

#include "platform/platform.h"

namespace tarvo::platform {

namespace {

constexpr std::chrono::milliseconds kFirstPause{250};
constexpr int kRetryAfterCapSeconds = 5;

std::string CauseOf(const Attempt& attempt) {
  switch (attempt.end) {
    case AttemptEnd::kSaved:
      return {};
    case AttemptEnd::kRefused:
      return "connection refused";
    case AttemptEnd::kHostNotFound:
      return "host not found";
    case AttemptEnd::kTimedOut:
      return "timed out";
    case AttemptEnd::kUntrusted:
      return "certificate not trusted";
    case AttemptEnd::kSecureChannel:
      return "secure connection failed";
    case AttemptEnd::kReset:
      return "connection reset";
    case AttemptEnd::kHttpError:
      return "HTTP " + std::to_string(attempt.httpStatus);
    case AttemptEnd::kWriteFailed:
      return attempt.systemWords.empty() ? "cannot be written" : attempt.systemWords;
    case AttemptEnd::kTooLarge:
      // kMaxPageBytes is shown in whole MiB, so 32 MiB gives "page larger than 32 MB".
      return "page larger than " + std::to_string(kMaxPageBytes / (1024 * 1024)) + " MB";
    case AttemptEnd::kCancelled:
      return "stopped";
    case AttemptEnd::kOther:
      // kOther, and any value outside the enumeration, fall through to the general words below.
      break;
  }
  return "transfer failed";
}

}  // namespace

bool CanReach(const std::string& url, const StopToken& stop) { return Reach(url, stop).ok(); }

StatusOr<UrlParts> CheckedUrlParts(UrlParts parts, const std::string& url) {
  // Built once and returned by every rejection below, each time naming the whole `url`.
  const Status malformed(StatusKind::kMalformed, url, "not a valid address");
  for (char& c : parts.scheme) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (parts.scheme != "http" && parts.scheme != "https") return malformed;
  // A bracketed IPv6 host is checked without its brackets. "[]" leaves an empty host and is
  // rejected.
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  }
  if (parts.host.empty()) return malformed;
  // A parser that takes the first "@" of "user:p@ss@host" for the end of the user info leaves
  // the rest in the host; a system parser may also let "\" or "/" stand in it.
  for (char c : parts.host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '@' || c == '\\' || c == '/') return malformed;
  }
  if (!parts.port.empty()) {
    if (parts.port.find_first_not_of("0123456789") != std::string::npos) return malformed;
    long port = 0;
    // Clamping at 65536 keeps a long digit string from overflowing and still fails the range
    // check. "99999" stops at 65536 and "0" gives 0; both are rejected.
    for (char c : parts.port) port = std::min(port * 10 + (c - '0'), 65536L);
    if (port < 1 || port > 65535) return malformed;
  }
  // An empty path becomes "/", and any other path must start with "/".
  if (parts.path.empty()) parts.path = "/";
  if (parts.path.front() != '/') return malformed;
  return parts;
}


bool WorthRetrying(const Attempt& attempt) {
  if (attempt.end == AttemptEnd::kRefused) return true;
  return attempt.end == AttemptEnd::kHttpError && (attempt.httpStatus == 429 || attempt.httpStatus >= 500);
}

std::chrono::milliseconds PauseBeforeRetry(int retry, const Attempt& attempt, std::chrono::milliseconds least) {
  const std::chrono::milliseconds pause =
      attempt.retryAfterSeconds > 0 ? std::chrono::seconds(std::min(attempt.retryAfterSeconds, kRetryAfterCapSeconds))
                                    : kFirstPause * (1 << std::clamp(retry, 0, 8));
  return std::max(pause, least);
}

namespace {

// Waits `pause`, looking at the stop request every kStopPollInterval. False when asked to stop.
bool PauseUnlessStopped(std::chrono::milliseconds pause, const StopToken& stop) {
  // The end is fixed on the monotonic clock, so a sleep that runs long shortens the next one
  // rather than lengthening the pause. Each sleep lasts at most one poll interval.
  const std::int64_t end = MonotonicMicroseconds() + std::chrono::microseconds(pause).count();
  const std::int64_t poll = std::chrono::microseconds(kStopPollInterval).count();
  // A stop that was already requested returns false, even for a zero pause.
  while (!stop.StopRequested()) {
    const std::int64_t left = end - MonotonicMicroseconds();
    if (left <= 0) return true;
    SleepMicroseconds(std::min(left, poll));
  }
  return false;
}

}  // namespace

Status DownloadWithRetries(const std::string& url, const std::string& path, const StopToken& stop,
                           std::chrono::milliseconds leastPause, const std::function<Attempt()>& attempt) {
  for (int retry = 0;; ++retry) {
    if (stop.StopRequested()) return DownloadStatus(Attempt(AttemptEnd::kCancelled), url, path);
    const Attempt tried = attempt();
    // The count is checked after the try, so there are at most kMaxRetries + 1 tries (three), with
    // no pause after the last.
    if (tried.end == AttemptEnd::kSaved || !WorthRetrying(tried) || retry == kMaxRetries) {
      return DownloadStatus(tried, url, path);
    }
    if (!PauseUnlessStopped(PauseBeforeRetry(retry, tried, leastPause), stop)) {
      return DownloadStatus(Attempt(AttemptEnd::kCancelled), url, path);
    }
  }
}

Status WalkAddresses(const std::string& url, std::size_t count, const StopToken& stop,
                     const std::function<bool(std::size_t k, std::int64_t deadline, bool& stopped)>& connects) {
  // One deadline covers the whole walk, not one per address, so a slow first address leaves less
  // time for the rest.
  const std::int64_t deadline = MonotonicMicroseconds() + std::chrono::microseconds(kReachTimeout).count();
  bool stopped = false;
  for (std::size_t k = 0; k < count; ++k) {
    if (MonotonicMicroseconds() >= deadline) break;
    // If the previous address's connect set `stopped`, the walk ends here before another address
    // is tried.
    if (stopped || stop.StopRequested()) return {StatusKind::kCancelled, url, "stopped"};
    if (connects(k, deadline, stopped)) return {};
  }
  if (stopped) return {StatusKind::kCancelled, url, "stopped"};
  // An empty address list ends with "connection refused". Running out of time, at the break above
  // or during the last connect, ends with "timed out".
  return {StatusKind::kUnreachable, url, MonotonicMicroseconds() >= deadline ? "timed out" : "connection refused"};
}

Status DownloadStatus(const Attempt& attempt, const std::string& url, const std::string& path) {
  if (attempt.end == AttemptEnd::kSaved) return {};
  if (attempt.end == AttemptEnd::kWriteFailed) {
    // A write failure is the only end that names a file instead of the URL.
    return {StatusKind::kWriteFailed, attempt.file.empty() ? path : attempt.file, CauseOf(attempt)};
  }
  if (attempt.end == AttemptEnd::kTooLarge) return {StatusKind::kTooLarge, url, CauseOf(attempt)};
  if (attempt.end == AttemptEnd::kCancelled) return {StatusKind::kCancelled, url, CauseOf(attempt)};
  return {StatusKind::kUnreachable, url, CauseOf(attempt)};
}

}  // namespace tarvo::platform
