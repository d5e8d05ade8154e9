#include "platform/download_rules.h"

#include <algorithm>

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
      return "cannot be written";
    case AttemptEnd::kOther:
      break;
  }
  return "transfer failed";
}

}  // namespace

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

Status DownloadStatus(const Attempt& attempt, const std::string& url, const std::string& path) {
  if (attempt.end == AttemptEnd::kSaved) return {};
  if (attempt.end == AttemptEnd::kWriteFailed) return {StatusKind::kWriteFailed, path, CauseOf(attempt)};
  return {StatusKind::kUnreachable, url, CauseOf(attempt)};
}

}  // namespace tarvo::platform
