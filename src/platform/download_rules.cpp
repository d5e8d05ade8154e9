#include "platform/download_rules.h"

#include <algorithm>
#include <cstdlib>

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
      return "page larger than " + std::to_string(kMaxPageBytes / (1024 * 1024)) + " MB";
    case AttemptEnd::kCancelled:
      return "stopped";
    case AttemptEnd::kOther:
      break;
  }
  return "transfer failed";
}

}  // namespace

std::chrono::milliseconds DownloadTimeout() {
  const std::string text = EnvironmentVariable("TARVO_DOWNLOAD_TIMEOUT");
  char* end = nullptr;
  const long seconds = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  if (seconds >= 1 && seconds <= 600 && end != nullptr && *end == '\0') return std::chrono::seconds(seconds);
  return kTotalTimeout;
}

bool WorthRetrying(const Attempt& attempt) {
  if (attempt.end == AttemptEnd::kRefused) return true;
  return attempt.end == AttemptEnd::kHttpError && (attempt.httpStatus == 429 || attempt.httpStatus >= 500);
}

std::chrono::milliseconds PauseBeforeRetry(int retry, const Attempt& attempt) {
  if (attempt.retryAfterSeconds > 0) {
    return std::chrono::seconds(std::min(attempt.retryAfterSeconds, kRetryAfterCapSeconds));
  }
  return kFirstPause * (1 << std::clamp(retry, 0, 8));
}

namespace {

// Waits `pause`, looking at the stop request every kStopPollInterval. False when asked to stop.
bool PauseUnlessStopped(std::chrono::milliseconds pause, const StopToken& stop) {
  const std::int64_t end = MonotonicMicroseconds() + std::chrono::microseconds(pause).count();
  const std::int64_t poll = std::chrono::microseconds(kStopPollInterval).count();
  while (!stop.StopRequested()) {
    const std::int64_t left = end - MonotonicMicroseconds();
    if (left <= 0) return true;
    SleepMicroseconds(std::min(left, poll));
  }
  return false;
}

}  // namespace

Status DownloadWithRetries(const std::string& url, const std::string& path, const StopToken& stop,
                           const std::function<Attempt()>& attempt) {
  for (int retry = 0;; ++retry) {
    if (stop.StopRequested()) return DownloadStatus(Attempt(AttemptEnd::kCancelled), url, path);
    const Attempt tried = attempt();
    if (tried.end == AttemptEnd::kSaved || !WorthRetrying(tried) || retry == kMaxRetries) {
      return DownloadStatus(tried, url, path);
    }
    if (!PauseUnlessStopped(PauseBeforeRetry(retry, tried), stop)) {
      return DownloadStatus(Attempt(AttemptEnd::kCancelled), url, path);
    }
  }
}

bool WalkAddresses(std::size_t count, const StopToken& stop,
                   const std::function<bool(std::size_t k, std::int64_t deadline)>& connects) {
  const std::int64_t deadline = MonotonicMicroseconds() + std::chrono::microseconds(kReachTimeout).count();
  for (std::size_t k = 0; k < count; ++k) {
    if (MonotonicMicroseconds() >= deadline || stop.StopRequested()) return false;
    if (connects(k, deadline)) return true;
  }
  return false;
}

Status DownloadStatus(const Attempt& attempt, const std::string& url, const std::string& path) {
  if (attempt.end == AttemptEnd::kSaved) return {};
  if (attempt.end == AttemptEnd::kWriteFailed) {
    return {StatusKind::kWriteFailed, attempt.file.empty() ? path : attempt.file, CauseOf(attempt)};
  }
  if (attempt.end == AttemptEnd::kTooLarge) return {StatusKind::kTooLarge, url, CauseOf(attempt)};
  if (attempt.end == AttemptEnd::kCancelled) return {StatusKind::kCancelled, url, CauseOf(attempt)};
  return {StatusKind::kUnreachable, url, CauseOf(attempt)};
}

}  // namespace tarvo::platform
