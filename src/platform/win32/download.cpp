// Page downloads with WinINet, and the reachability test with a short winsock connect.
//
// The download goes to "<path>.part" and is moved into place only when the server answered with a
// status below 400 and the body came whole, so a failure never leaves a file at `path`. Retries
// follow download_rules.h. Nothing goes through the system's cache: every download asks the server,
// and no copy of the page is kept anywhere but in the part file.
//
// The transfer runs on the calling thread, a chunk at a time into the part file, and ends when the
// page passes kMaxPageBytes. Between the steps of an attempt (before the request, once the answer's
// head has come, after every chunk) it asks the stop token, which services the wait window, and
// looks at the attempt's time. Every wait inside the system is bounded by what is left of that
// time: the connection by kConnectTimeout, the answer and each chunk by the receive timeout, set
// again before each read. So a stop ends the attempt at its next step, and a server that stalls
// or trickles ends it at its time limit. The system cannot be interrupted inside a read, so a stop
// that comes while a stalled server is being waited for is seen when that wait ends.
//
// No thread touches the connection but the one the host calls the plug-in on: the calls run there,
// and every request asks the server to close the connection after it, so the system keeps none
// for a thread of its own to close later.
//
// Redirects are followed here, not by the system: a user and password in the address go only to
// its own scheme, host and port, never to where the store redirects (the system would send them
// on once a challenge had made it use them).
//
// The part file is made fresh with CREATE_NEW after whatever stood there is gone; a link (a reparse
// point) at the part file or at `path` is removed itself, never followed.
#include "platform/win32/windows_api.h"

#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/download_rules.h"
#include "platform/platform.h"

namespace tarvo::platform {

namespace {

constexpr DWORD kChunkBytes = 64 * 1024;

// A WinINet handle, closed when it goes.
class Internet {
 public:
  explicit Internet(HINTERNET handle = nullptr) : handle_(handle) {}
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  ~Internet() { Reset(); }
  HINTERNET get() const { return handle_; }
  void Reset(HINTERNET handle = nullptr) {
    if (handle_ != nullptr) ::InternetCloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HINTERNET handle_;
};

// A header's value as a whole number; 0 when it is missing or not a number (a Retry-After date
// counts as none).
DWORD QueryNumber(HINTERNET request, DWORD header) {
  char text[64] = {};
  DWORD size = sizeof text - 1;
  if (!::HttpQueryInfoA(request, header, text, &size, nullptr)) return 0;
  DWORD value = 0;
  const char* c = text;
  while (*c == ' ' || *c == '\t') ++c;
  if (*c < '0' || *c > '9') return 0;
  for (; *c >= '0' && *c <= '9'; ++c) value = std::min<DWORD>(value * 10 + static_cast<DWORD>(*c - '0'), 0x7fffffff);
  return value;
}

AttemptEnd EndOf(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
      return AttemptEnd::kRefused;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return AttemptEnd::kHostNotFound;
    case ERROR_INTERNET_TIMEOUT:
    case WSAETIMEDOUT:  // what some implementations pass on from the socket
      return AttemptEnd::kTimedOut;
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return AttemptEnd::kUntrusted;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return AttemptEnd::kSecureChannel;
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return AttemptEnd::kReset;
    default:
      return AttemptEnd::kOther;
  }
}

bool WriteAll(HANDLE file, const char* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(file, data, size, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

Attempt WriteFailure(const std::string& file, DWORD error) {
  Attempt attempt(AttemptEnd::kWriteFailed);
  attempt.file = file;
  attempt.systemWords = win32::SystemMessage(error);
  return attempt;
}

// Removes whatever entry is at `file` without following it: a link (file or folder) goes itself. A
// real folder stays, and is a failure. True when nothing is there now.
bool RemoveEntry(const std::string& file, Attempt& failure) {
  const DWORD attributes = ::GetFileAttributesA(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && !link) {
    failure = WriteFailure(file, ERROR_ACCESS_DENIED);
    return false;
  }
  if (folder ? ::RemoveDirectoryA(file.c_str()) : ::DeleteFileA(file.c_str())) return true;
  failure = WriteFailure(file, ::GetLastError());
  return false;
}

// The part file, made fresh and empty, open for writing; INVALID_HANDLE_VALUE on failure.
HANDLE CreateFresh(const std::string& part, Attempt& failure) {
  if (!RemoveEntry(part, failure)) return INVALID_HANDLE_VALUE;
  HANDLE file = ::CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) failure = WriteFailure(part, ::GetLastError());
  return file;
}

// A header's value; empty when the answer has none.
std::string QueryText(HINTERNET request, DWORD header) {
  std::string text(256, '\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD size = static_cast<DWORD>(text.size());
    if (::HttpQueryInfoA(request, header, text.data(), &size, nullptr)) return text.substr(0, size);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    text.assign(size + 1, '\0');
  }
  return {};
}

// An http or https address in the parts WinINet and winsock take.
struct Address {
  bool secure = false;
  std::string host;  // without the brackets of an IPv6 literal
  INTERNET_PORT port = 0;
  std::string user;
  std::string password;
  std::string target;  // path and query, from "/"
};

// `url` cracked by the system; nothing when it is not an http or https address with a host.
std::optional<URL_COMPONENTSA> Crack(const std::string& url) {
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  // Non-zero lengths and no buffers: each part comes back as a pointer into `url`.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength = 1;
  parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!::InternetCrackUrlA(url.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0 ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return std::nullopt;
  }
  return parts;
}

std::string Piece(const char* at, DWORD length) { return at == nullptr ? std::string() : std::string(at, length); }

// `url` in parts; nothing when it is not an http or https address with a host.
std::optional<Address> AddressOf(const std::string& url) {
  const std::optional<URL_COMPONENTSA> cracked = Crack(url);
  if (!cracked) return std::nullopt;
  const URL_COMPONENTSA& parts = *cracked;
  Address address;
  address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  address.host = Piece(parts.lpszHostName, parts.dwHostNameLength);
  if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
  }
  address.port = parts.nPort;
  address.user = Piece(parts.lpszUserName, parts.dwUserNameLength);
  address.password = Piece(parts.lpszPassword, parts.dwPasswordLength);
  address.target = Piece(parts.lpszUrlPath, parts.dwUrlPathLength) + Piece(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.target.empty() || address.target.front() != '/') address.target.insert(0, 1, '/');
  return address;
}

bool IsRedirect(DWORD status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Whether `a` and `b` are one scheme, host and port: the only place the user and password of an
// address may go.
bool SameOrigin(const Address& a, const Address& b) {
  return a.secure == b.secure && a.port == b.port && ::lstrcmpiA(a.host.c_str(), b.host.c_str()) == 0;
}

// Where the answer to a request at `url` sends the client: its Location resolved against `url`;
// empty when there is none.
std::string RedirectTarget(HINTERNET request, const std::string& url) {
  const std::string location = QueryText(request, HTTP_QUERY_LOCATION);
  if (location.empty()) return {};
  std::string combined(url.size() + location.size() + 64, '\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD size = static_cast<DWORD>(combined.size());
    if (::InternetCombineUrlA(url.c_str(), location.c_str(), combined.data(), &size, ICU_NO_ENCODE)) {
      return combined.substr(0, size);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    combined.assign(size + 1, '\0');
  }
  return {};
}

// One request, its body written to `file`: how it ended. kSaved when the whole body is there.
//
// Redirects are followed here rather than by the system, so that the user and password of `url`
// go only to its own scheme, host and port: the system would send them on to wherever the store
// redirects, once it has answered a challenge with them.
Attempt Transfer(const std::string& url, HANDLE file, const std::string& part, const StopToken& stop,
                 std::chrono::milliseconds attemptLimit) {
  auto timeout = static_cast<DWORD>(attemptLimit.count());
  const ULONGLONG deadline = ::GetTickCount64() + timeout;
  const std::optional<Address> origin = AddressOf(url);
  if (!origin) return Attempt(AttemptEnd::kOther);
  Internet session(::InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (session.get() == nullptr) return Attempt(AttemptEnd::kOther);
  Internet connection;
  Internet request;
  std::string at = url;
  Address address = *origin;
  DWORD status = 0;
  for (int redirects = 0;; ++redirects) {
    // An address that names its own user goes with it; else only the store's own origin gets the
    // store's.
    const bool ownUser = !address.user.empty() || !address.password.empty();
    const Address& credentials = ownUser || !SameOrigin(address, *origin) ? address : *origin;
    request.Reset();
    connection.Reset(::InternetConnectA(session.get(), address.host.c_str(), address.port,
                                        credentials.user.empty() ? nullptr : credentials.user.c_str(),
                                        credentials.password.empty() ? nullptr : credentials.password.c_str(),
                                        INTERNET_SERVICE_HTTP, 0, 0));
    if (connection.get() == nullptr) return Attempt(EndOf(::GetLastError()));
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (address.secure) flags |= INTERNET_FLAG_SECURE;
    request.Reset(
        ::HttpOpenRequestA(connection.get(), "GET", address.target.c_str(), nullptr, nullptr, nullptr, flags, 0));
    if (request.get() == nullptr) return Attempt(EndOf(::GetLastError()));
    // Set on the request itself: the system takes a request's timeouts when it sends it, and a
    // session's timeouts do not reach every implementation's requests.
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return Attempt(AttemptEnd::kTimedOut);
    DWORD left = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, timeout));
    DWORD connect = std::min(left, static_cast<DWORD>(std::chrono::milliseconds(kConnectTimeout).count()));
    ::InternetSetOptionA(request.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    ::InternetSetOptionA(request.get(), INTERNET_OPTION_SEND_TIMEOUT, &left, sizeof left);
    ::InternetSetOptionA(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    if (stop.StopRequested()) return Attempt(AttemptEnd::kCancelled);
    // The connection ends with the request: a kept connection is closed later by a thread of the
    // system's, which is what the 32-bit process under emulation did not survive.
    static constexpr char kClose[] = "Connection: close\r\n";
    const bool sent = ::HttpSendRequestA(request.get(), kClose, sizeof kClose - 1, nullptr, 0) != FALSE;
    const DWORD sendError = sent ? 0 : ::GetLastError();
    if (stop.StopRequested()) return Attempt(AttemptEnd::kCancelled);
    if (!sent) return Attempt(EndOf(sendError));
    status = QueryNumber(request.get(), HTTP_QUERY_STATUS_CODE);
    if (!IsRedirect(status)) break;
    // Followed between http and https alike, as on POSIX; anything else ends the attempt.
    const std::string next = RedirectTarget(request.get(), at);
    if (next.empty()) break;  // no Location: the answer itself is the page
    const std::optional<Address> nextAddress = AddressOf(next);
    if (!nextAddress || redirects == kMaxRedirects) return Attempt(AttemptEnd::kOther);
    at = next;
    address = *nextAddress;
  }

  const DWORD retryAfter = std::min<DWORD>(QueryNumber(request.get(), HTTP_QUERY_RETRY_AFTER), 86400);
  Attempt attempt(AttemptEnd::kSaved, static_cast<int>(status), static_cast<int>(retryAfter));
  if (status >= 400) {
    attempt.end = AttemptEnd::kHttpError;
    return attempt;
  }
  const DWORD announced = QueryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH);
  const std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
  std::uint64_t received = 0;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) {
      attempt.end = AttemptEnd::kTimedOut;
      return attempt;
    }
    // The next wait for data lasts no longer than the attempt has left. The body is read as it
    // comes: first how much has come (this waits for the next part of it), then that much, so a
    // server that sends a byte at a time is seen a byte at a time.
    DWORD left = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, timeout));
    ::InternetSetOptionA(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    DWORD available = 0;
    DWORD n = 0;
    bool read = ::InternetQueryDataAvailable(request.get(), &available, 0, 0) != FALSE;
    if (read && available > 0) {
      read = ::InternetReadFile(request.get(), buffer.get(), std::min(available, kChunkBytes), &n) != FALSE;
    }
    const DWORD readError = read ? 0 : ::GetLastError();
    if (stop.StopRequested()) return Attempt(AttemptEnd::kCancelled);
    if (!read) {
      attempt.end = ::GetTickCount64() >= deadline ? AttemptEnd::kTimedOut : EndOf(readError);
      return attempt;
    }
    if (n == 0) break;
    if (n > kMaxPageBytes - received) {
      attempt.end = AttemptEnd::kTooLarge;
      return attempt;
    }
    if (!WriteAll(file, buffer.get(), n)) return WriteFailure(part, ::GetLastError());
    received += n;
  }
  // The system reports a connection closed inside the body as a successful end.
  if (announced > 0 && received < announced) attempt.end = AttemptEnd::kReset;
  return attempt;
}

Attempt TryOnce(const std::string& url, const std::string& part, const std::string& path, const StopToken& stop,
                std::chrono::milliseconds attemptLimit) {
  Attempt attempt;
  HANDLE file = CreateFresh(part, attempt);
  if (file == INVALID_HANDLE_VALUE) return attempt;
  attempt = Transfer(url, file, part, stop, attemptLimit);
  ::CloseHandle(file);

  if (attempt.end == AttemptEnd::kSaved) {
    if (RemoveEntry(path, attempt) && ::MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return attempt;
    }
    if (attempt.end == AttemptEnd::kSaved) attempt = WriteFailure(path, ::GetLastError());
  }
  ::DeleteFileA(part.c_str());
  return attempt;
}

// Winsock for the life of the process, started on first use.
bool SocketsReady() {
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head != nullptr) ::freeaddrinfo(head);
  }
};

// A TCP connection to one address before `deadline`, unless a stop is asked first; closed again
// at once.
// `stopped` is set when the stop request ended the wait.
bool ConnectsBefore(const addrinfo& address, std::int64_t deadline, const StopToken& stop, bool& stopped) {
  const SOCKET s = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  bool connected = false;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) == 0) {
    connected = ::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0;
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      // In slices, so that a stop request is seen while the connection is pending.
      for (;;) {
        const std::int64_t left = (deadline - MonotonicMicroseconds() + 999) / 1000;  // in milliseconds
        if (left <= 0) break;
        if (stop.StopRequested()) {
          stopped = true;
          break;
        }
        const auto slice = static_cast<long>(std::min<std::int64_t>(left, kStopPollInterval.count()));
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval timeout{0, slice * 1000};
        const int ready = ::select(0, nullptr, &writable, &failed, &timeout);
        if (ready < 0) break;
        if (ready > 0) {
          connected = FD_ISSET(s, &writable) != 0 && FD_ISSET(s, &failed) == 0;
          break;
        }
      }
    }
  }
  ::closesocket(s);
  return connected;
}

}  // namespace

Status DownloadUrlToFile(const std::string& url, const std::string& path, const StopToken& stop,
                         std::chrono::milliseconds attemptLimit, std::chrono::milliseconds leastRetryPause) {
  if (path.empty()) return {StatusKind::kWriteFailed, path, "no file named"};
  if (url.empty()) return {StatusKind::kUnreachable, url, "no address"};
  // A folder where the page must go fails every attempt: said before anything is fetched.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return {StatusKind::kWriteFailed, path, win32::SystemMessage(ERROR_ACCESS_DENIED)};
  }
  const std::string part = path + std::string(kDownloadPartSuffix);
  return DownloadWithRetries(url, path, stop, leastRetryPause,
                             [&] { return TryOnce(url, part, path, stop, attemptLimit); });
}

void EndDownloadSession() {}

StatusOr<UrlParts> SplitUrl(const std::string& url) {
  const std::optional<URL_COMPONENTSA> cracked = Crack(url);
  if (!cracked) return Status(StatusKind::kMalformed, url, "not a valid address");
  const URL_COMPONENTSA& c = *cracked;
  UrlParts parts;
  parts.scheme = Piece(c.lpszScheme, c.dwSchemeLength);
  if (c.lpszUserName != nullptr) parts.userInfo = Piece(c.lpszUserName, c.dwUserNameLength);
  if (c.lpszPassword != nullptr) parts.userInfo += ":" + Piece(c.lpszPassword, c.dwPasswordLength);
  parts.host = Piece(c.lpszHostName, c.dwHostNameLength);
  // The port as written: nPort holds the scheme's own when the address gives none.
  const std::size_t hostEnd = static_cast<std::size_t>(c.lpszHostName - url.c_str()) + c.dwHostNameLength;
  if (hostEnd < url.size() && url[hostEnd] == ':') {
    const std::size_t end = url.find_first_of("/?#", hostEnd + 1);
    parts.port = url.substr(hostEnd + 1, (end == std::string::npos ? url.size() : end) - hostEnd - 1);
  }
  parts.path = Piece(c.lpszUrlPath, c.dwUrlPathLength);
  return CheckedUrlParts(std::move(parts), url);
}

Status Reach(const std::string& url, const StopToken& stop) {
  const Status invalid(StatusKind::kUnreachable, url, "not a valid address");
  const std::optional<Address> address = AddressOf(url);
  if (!address) return invalid;
  const std::string port = std::to_string(address->port);
  if (!SocketsReady()) return {StatusKind::kUnreachable, url, "sockets not available"};

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  AddressList addresses;
  if (::getaddrinfo(address->host.c_str(), port.c_str(), &hints, &addresses.head) != 0) {
    return {StatusKind::kUnreachable, url, "host not found"};
  }
  std::vector<const addrinfo*> list;
  for (const addrinfo* a = addresses.head; a != nullptr; a = a->ai_next) list.push_back(a);
  return WalkAddresses(url, list.size(), stop, [&](std::size_t k, std::int64_t deadline, bool& stopped) {
    return ConnectsBefore(*list[k], deadline, stop, stopped);
  });
}

}  // namespace tarvo::platform
