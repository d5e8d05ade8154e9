// Page downloads with libcurl, and the reachability test.
//
// One easy handle serves every download until EndDownloadSession, so its connection (and TLS
// session) is reused from page to page. A page goes to "<path>.part" first and is renamed into
// place only when the transfer succeeded with a non-error status, so a failure never leaves a
// file at `path`. Retries follow download_rules.h.
//
// The part file is made fresh for every attempt (unlink, then O_CREAT|O_EXCL|O_NOFOLLOW): a link
// planted there would make the page overwrite the link's target, and a FIFO would block the
// open for ever. rename() then replaces whatever entry is at `path` without following it. The
// write callback sees the page after decompression and counts it, so a compression bomb or an
// endless body ends at kMaxPageBytes; the progress callback asks the stop token, which curl calls
// at least once a second even while nothing arrives.
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/download_rules.h"
#include "platform/platform.h"

namespace tarvo::platform {

namespace {

// The store's user and password, given in its address, go with a redirect only to the same
// scheme, host and port (CURLOPT_UNRESTRICTED_AUTH stays off). Before 7.83.0 libcurl sent them
// on to another port or scheme of the same host.
static_assert(LIBCURL_VERSION_NUM >= 0x075300, "libcurl 7.83.0 or later is needed");

CURL* session = nullptr;

CURL* Session() {
  if (session != nullptr) return session;
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return nullptr;
  session = curl_easy_init();
  if (session == nullptr) return nullptr;
  curl_easy_setopt(session, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(session, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(session, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(session, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(session, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kConnectTimeout.count()));
  curl_easy_setopt(session, CURLOPT_USERAGENT, kUserAgent);
  // Compressed pages, but not brotli: a server that compresses on the fly spends far longer on
  // brotli's default level than the transfer of the page saves.
  curl_easy_setopt(session, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(session, CURLOPT_NOSIGNAL, 1L);
  return session;
}

// Where the write callback puts the page.
struct Sink {
  int fd = -1;
  std::uint64_t written = 0;
  bool tooLarge = false;
  int error = 0;  // errno of a failed write
};

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* context) {
  auto* sink = static_cast<Sink*>(context);
  const std::size_t total = size * count;
  if (total > kMaxPageBytes - sink->written) {
    sink->tooLarge = true;
    return 0;  // anything short of `total` ends the transfer
  }
  for (std::size_t done = 0; done < total;) {
    const ssize_t n = ::write(sink->fd, data + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->error = n < 0 ? errno : ENOSPC;
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  sink->written += total;
  return total;
}

int AskToStop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const StopToken*>(stop)->StopRequested() ? 1 : 0;
}

AttemptEnd EndOf(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
      return AttemptEnd::kRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
      return AttemptEnd::kHostNotFound;
    case CURLE_OPERATION_TIMEDOUT:
      return AttemptEnd::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
      return AttemptEnd::kUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
      return AttemptEnd::kSecureChannel;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return AttemptEnd::kReset;
    case CURLE_WRITE_ERROR:
      return AttemptEnd::kWriteFailed;
    case CURLE_ABORTED_BY_CALLBACK:
      return AttemptEnd::kCancelled;
    default:
      return AttemptEnd::kOther;
  }
}

Attempt WriteFailure(const std::string& file, int error) {
  Attempt attempt{AttemptEnd::kWriteFailed};
  attempt.file = file;
  attempt.systemWords = std::strerror(error);
  return attempt;
}

// The part file, made fresh: whatever entry is there goes first, unopened. A folder cannot go.
int CreateFresh(const std::string& part, Attempt& failure) {
  if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
    failure = WriteFailure(part, errno);
    return -1;
  }
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) failure = WriteFailure(part, errno);
  return fd;
}

Attempt TryOnce(CURL* curl, const std::string& url, const std::string& part, const std::string& path,
                const StopToken& stop, std::chrono::milliseconds attemptLimit) {
  Attempt failure;
  Sink sink;
  sink.fd = CreateFresh(part, failure);
  if (sink.fd < 0) return failure;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(attemptLimit.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AskToStop);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
  const int closeError = ::close(sink.fd) == 0 ? 0 : errno;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  Attempt attempt{EndOf(rc), static_cast<int>(status)};
  if (rc == CURLE_OK) attempt.end = status >= 400 ? AttemptEnd::kHttpError : AttemptEnd::kSaved;
  if (sink.tooLarge) attempt.end = AttemptEnd::kTooLarge;
  if (sink.error != 0) attempt = WriteFailure(part, sink.error);
  if (attempt.end == AttemptEnd::kSaved && closeError != 0) attempt = WriteFailure(part, closeError);
  if (attempt.end == AttemptEnd::kSaved) {
    if (std::rename(part.c_str(), path.c_str()) == 0) return attempt;
    attempt = WriteFailure(path, errno);
  }
  ::unlink(part.c_str());
  curl_off_t retryAfter = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0) {
    attempt.retryAfterSeconds = static_cast<int>(std::min<curl_off_t>(retryAfter, 86400));
  }
  return attempt;
}

struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head != nullptr) ::freeaddrinfo(head);
  }
};

// A TCP connection to one address before `deadline` (MonotonicMicroseconds); closed again at once.
// `stopped` is set when the stop request ended the wait.
bool ConnectsBefore(const addrinfo& address, std::int64_t deadline, const StopToken& stop, bool& stopped) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return false;
  bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
  if (!connected && errno == EINPROGRESS) {
    // In slices, so that a stop request is seen while the connection is pending.
    for (;;) {
      const std::int64_t left = (deadline - MonotonicMicroseconds() + 999) / 1000;  // in milliseconds
      if (left <= 0) break;
      if (stop.StopRequested()) {
        stopped = true;
        break;
      }
      pollfd pfd{fd, POLLOUT, 0};
      const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(left, kStopPollInterval.count())));
      if (ready < 0 && errno != EINTR) break;
      if (ready == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        break;
      }
    }
  }
  ::close(fd);
  return connected;
}

}  // namespace

Status DownloadUrlToFile(const std::string& url, const std::string& path, const StopToken& stop,
                         std::chrono::milliseconds attemptLimit, std::chrono::milliseconds leastRetryPause) {
  CURL* curl = Session();
  if (path.empty()) return {StatusKind::kWriteFailed, path, "no file named"};
  if (curl == nullptr) return {StatusKind::kUnreachable, url, "libcurl could not be set up"};
  // A folder where the page must go fails every attempt: said before anything is fetched.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return {StatusKind::kWriteFailed, path, std::strerror(EISDIR)};
  }
  const std::string part = path + std::string(kDownloadPartSuffix);
  return DownloadWithRetries(url, path, stop, leastRetryPause,
                             [&] { return TryOnce(curl, url, part, path, stop, attemptLimit); });
}

void EndDownloadSession() {
  if (session == nullptr) return;
  curl_easy_cleanup(session);
  session = nullptr;
}

StatusOr<UrlParts> SplitUrl(const std::string& url) {
  const Status malformed(StatusKind::kMalformed, url, "not a valid address");
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  // The path as written: the parser would otherwise resolve "." and ".." in it.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return malformed;
  }
  // A part the address lacks is absent (false); a part there, even empty, is copied.
  const auto part = [&parsed](CURLUPart which, std::string& into) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK) return false;
    into = text;
    curl_free(text);
    return true;
  };
  UrlParts parts;
  std::string password;
  if (!part(CURLUPART_SCHEME, parts.scheme) || !part(CURLUPART_HOST, parts.host)) return malformed;
  part(CURLUPART_USER, parts.userInfo);
  if (part(CURLUPART_PASSWORD, password)) parts.userInfo += ":" + password;
  part(CURLUPART_PORT, parts.port);
  part(CURLUPART_PATH, parts.path);
  return CheckedUrlParts(std::move(parts), url);
}

Status Reach(const std::string& url, const StopToken& stop) {
  const Status invalid(StatusKind::kUnreachable, url, "not a valid address");
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return invalid;
  char* rawHost = nullptr;
  char* rawPort = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) return invalid;
  std::string host = rawHost;
  curl_free(rawHost);
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &rawPort, CURLU_DEFAULT_PORT) != CURLUE_OK) return invalid;
  const std::string port = rawPort;
  curl_free(rawPort);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList addresses;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses.head) != 0) {
    return {StatusKind::kUnreachable, url, "host not found"};
  }
  std::vector<const addrinfo*> list;
  for (const addrinfo* a = addresses.head; a != nullptr; a = a->ai_next) list.push_back(a);
  return WalkAddresses(url, list.size(), stop, [&](std::size_t k, std::int64_t deadline, bool& stopped) {
    return ConnectsBefore(*list[k], deadline, stop, stopped);
  });
}

}  // namespace tarvo::platform
