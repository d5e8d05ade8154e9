// Page downloads with WinINet, and the reachability test with a short winsock connect.
//
// The download goes to "<path>.part" and is moved into place only when the server answered with a
// status below 400 and the body came whole, so a failure never leaves a file at `path`. Retries
// follow download_rules.h. Nothing goes through the system's cache: every download asks the server,
// and no copy of the page is kept anywhere but in the part file.
//
// The transfer runs on a thread of its own, which reads the body a chunk at a time into the part
// file and ends it when the page passes kMaxPageBytes. The calling thread meanwhile asks the stop
// token every kStopPollInterval (which services the wait window, whose stop button is otherwise
// only seen between codes) and watches the attempt's time. When either ends the attempt, it closes
// the transfer's internet handle and the part file, and takes the part file away; a transfer still
// blocked in the system (a server that sends nothing) is left to end on its own when its receive
// timeout passes, writing nothing more. So a stop or a stalled server ends the attempt within a
// poll interval and half a second, whatever the server does.
//
// The part file is made fresh with CREATE_NEW after whatever stood there is gone; a link (a reparse
// point) at the part file or at `path` is removed itself, never followed.
#include "platform/win32/windows_api.h"

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/download_rules.h"
#include "platform/platform.h"

namespace tarvo::platform {

namespace {

// How long an ended attempt waits for its transfer thread before leaving it behind.
constexpr DWORD kJoinMilliseconds = 500;
constexpr DWORD kChunkBytes = 64 * 1024;

// One transfer, shared by the thread that runs it and the thread that waits for it; freed by the
// last of the two to let go. Until `abandoned` is set the waiting thread only reads it after the
// transfer thread has ended; after that, the part file belongs to the waiting thread, and the
// transfer thread writes nothing more.
class Transfer {
 public:
  Transfer(std::string url, HANDLE file, HINTERNET session) : url_(std::move(url)), file_(file), session_(session) {
    ::InitializeCriticalSection(&lock_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  void Release() {
    if (--references_ == 0) delete this;
  }

  // Runs on the transfer thread, and lets go of it when done.
  void Run() {
    Fetch();
    Release();
  }

  // Ends the transfer from the waiting thread: the part file is closed (the transfer thread writes
  // nothing more) and the connection is closed as far as the system lets it.
  void Abandon() {
    ::EnterCriticalSection(&lock_);
    abandoned_ = true;
    ::CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    ::LeaveCriticalSection(&lock_);
    ::InternetCloseHandle(session_);
  }

  // Once the transfer thread has ended: how the attempt ended, and closes what is left.
  Attempt Finish(const std::string& part) {
    ::CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    ::InternetCloseHandle(session_);
    Attempt attempt(AttemptEnd::kSaved, static_cast<int>(status_), static_cast<int>(retryAfterSeconds_));
    if (tooLarge_) {
      attempt.end = AttemptEnd::kTooLarge;
    } else if (writeError_ != 0) {
      attempt.end = AttemptEnd::kWriteFailed;
      attempt.file = part;
      attempt.systemWords = win32::SystemMessage(writeError_);
    } else if (status_ >= 400) {
      attempt.end = AttemptEnd::kHttpError;
    } else if (error_ != 0) {
      attempt.end = EndOf(error_);
    } else if (cut_) {
      attempt.end = AttemptEnd::kReset;
    }
    return attempt;
  }

 private:
  ~Transfer() { ::DeleteCriticalSection(&lock_); }

  void Fetch() {
    // Redirects are followed between http and https alike, as on POSIX.
    constexpr DWORD kFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                             INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION |
                             INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    HINTERNET request = ::InternetOpenUrlA(session_, url_.c_str(), nullptr, 0, kFlags, 0);
    if (request == nullptr) {
      error_ = ::GetLastError();
      return;
    }
    status_ = QueryNumber(request, HTTP_QUERY_STATUS_CODE);
    retryAfterSeconds_ = std::min<DWORD>(QueryNumber(request, HTTP_QUERY_RETRY_AFTER), 86400);
    const DWORD announced = QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH);
    if (status_ < 400) Read(request, announced);
    ::InternetCloseHandle(request);
  }

  void Read(HINTERNET request, DWORD announced) {
    std::uint64_t received = 0;
    for (;;) {
      DWORD n = 0;
      if (!::InternetReadFile(request, buffer_, kChunkBytes, &n)) {
        error_ = ::GetLastError();
        return;
      }
      if (n == 0) break;
      if (n > kMaxPageBytes - received) {
        tooLarge_ = true;
        return;
      }
      ::EnterCriticalSection(&lock_);
      const bool go = !abandoned_;
      if (go && !WriteAll(buffer_, n)) writeError_ = ::GetLastError();
      ::LeaveCriticalSection(&lock_);
      if (!go || writeError_ != 0) return;
      received += n;
    }
    // The system reports a connection closed inside the body as a successful end.
    cut_ = announced > 0 && received < announced;
  }

  bool WriteAll(const char* data, DWORD size) {
    while (size > 0) {
      DWORD written = 0;
      if (!::WriteFile(file_, data, size, &written, nullptr)) return false;
      if (written == 0) {
        ::SetLastError(ERROR_DISK_FULL);
        return false;
      }
      data += written;
      size -= written;
    }
    return true;
  }

  // A header's value as a whole number; 0 when it is missing or not a number (a Retry-After date
  // counts as none).
  static DWORD QueryNumber(HINTERNET request, DWORD header) {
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

  static AttemptEnd EndOf(DWORD error) {
    switch (error) {
      case ERROR_INTERNET_CANNOT_CONNECT:
        return AttemptEnd::kRefused;
      case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return AttemptEnd::kHostNotFound;
      case ERROR_INTERNET_TIMEOUT:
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

  const std::string url_;
  HANDLE file_;
  HINTERNET session_;
  CRITICAL_SECTION lock_;
  bool abandoned_ = false;
  std::atomic<int> references_{2};  // the transfer thread and the waiting thread
  // Written by the transfer thread, read once it has ended.
  DWORD status_ = 0;
  DWORD retryAfterSeconds_ = 0;
  DWORD error_ = 0;
  DWORD writeError_ = 0;
  bool tooLarge_ = false;
  bool cut_ = false;
  char buffer_[kChunkBytes];
};

// The transfer thread. It holds a reference to the module its code is in, so that a transfer left
// behind can still end after the host has let go of the plug-in.
DWORD WINAPI RunTransfer(void* context) {
  HMODULE self = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&RunTransfer), &self);
  static_cast<Transfer*>(context)->Run();
  if (self != nullptr) ::FreeLibraryAndExitThread(self, 0);
  return 0;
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

// A WinINet session for one attempt, its timeouts set; nullptr when the system has none.
HINTERNET OpenSession(DWORD timeout) {
  HINTERNET session = ::InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (session == nullptr) return nullptr;
  DWORD connect = std::min(timeout, static_cast<DWORD>(std::chrono::milliseconds(kConnectTimeout).count()));
  ::InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  ::InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
  ::InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  return session;
}

Attempt TryOnce(const std::string& url, const std::string& part, const std::string& path, const StopToken& stop) {
  Attempt attempt;
  HANDLE file = CreateFresh(part, attempt);
  if (file == INVALID_HANDLE_VALUE) return attempt;
  const auto timeout = static_cast<DWORD>(DownloadTimeout().count());
  const ULONGLONG deadline = ::GetTickCount64() + timeout;
  HINTERNET session = OpenSession(timeout);
  HANDLE thread = nullptr;
  Transfer* transfer = nullptr;
  if (session != nullptr) {
    transfer = new Transfer(url, file, session);
    thread = ::CreateThread(nullptr, 0, &RunTransfer, transfer, 0, nullptr);
    if (thread == nullptr) {
      transfer->Release();  // the thread's share
      transfer->Abandon();
      transfer->Release();
      transfer = nullptr;
    }
  } else {
    ::CloseHandle(file);
  }

  if (transfer == nullptr) {
    attempt = Attempt(AttemptEnd::kOther);
  } else {
    AttemptEnd endedBy = AttemptEnd::kSaved;  // kSaved: the transfer ended by itself
    while (::WaitForSingleObject(thread, static_cast<DWORD>(kStopPollInterval.count())) == WAIT_TIMEOUT) {
      if (stop.StopRequested()) {
        endedBy = AttemptEnd::kCancelled;
      } else if (::GetTickCount64() > deadline) {
        endedBy = AttemptEnd::kTimedOut;
      }
      if (endedBy != AttemptEnd::kSaved) break;
    }
    if (endedBy == AttemptEnd::kSaved) {
      attempt = transfer->Finish(part);
    } else {
      transfer->Abandon();
      ::WaitForSingleObject(thread, kJoinMilliseconds);
      attempt = Attempt(endedBy);
    }
    ::CloseHandle(thread);
    transfer->Release();
  }

  if (attempt.end == AttemptEnd::kSaved) {
    if (RemoveEntry(path, attempt) && ::MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return attempt;
    }
    if (attempt.end == AttemptEnd::kSaved) attempt = WriteFailure(path, ::GetLastError());
  }
  ::DeleteFileA(part.c_str());
  return attempt;
}

// Waits `pause`, looking at the stop request every kStopPollInterval. False when asked to stop.
bool PauseUnlessStopped(std::chrono::milliseconds pause, const StopToken& stop) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(pause.count());
  while (!stop.StopRequested()) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return true;
    ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kStopPollInterval.count())));
  }
  return false;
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
bool ConnectsBefore(const addrinfo& address, ULONGLONG deadline, const StopToken& stop) {
  const SOCKET s = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  bool connected = false;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) == 0) {
    connected = ::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0;
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      // In slices, so that a stop request is seen while the connection is pending.
      for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline || stop.StopRequested()) break;
        const auto slice = static_cast<long>(std::min<ULONGLONG>(deadline - now, kStopPollInterval.count()));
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

Status DownloadUrlToFile(const std::string& url, const std::string& path, const StopToken& stop) {
  if (path.empty()) return {StatusKind::kWriteFailed, path, "no file named"};
  if (url.empty()) return {StatusKind::kUnreachable, url, "no address"};
  // A folder where the page must go fails every attempt: said before anything is fetched.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return {StatusKind::kWriteFailed, path, win32::SystemMessage(ERROR_ACCESS_DENIED)};
  }
  const std::string part = path + ".part";
  for (int retry = 0;; ++retry) {
    if (stop.StopRequested()) return DownloadStatus(Attempt(AttemptEnd::kCancelled), url, path);
    const Attempt attempt = TryOnce(url, part, path, stop);
    if (attempt.end == AttemptEnd::kSaved || !WorthRetrying(attempt) || retry == kMaxRetries) {
      return DownloadStatus(attempt, url, path);
    }
    if (!PauseUnlessStopped(PauseBeforeRetry(retry, attempt), stop)) {
      return DownloadStatus(Attempt(AttemptEnd::kCancelled), url, path);
    }
  }
}

void EndDownloadSession() {}

bool CanReach(const std::string& url, const StopToken& stop) {
  char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  if (!::InternetCrackUrlA(url.c_str(), 0, 0, &parts) || host[0] == '\0') return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const std::string port = std::to_string(parts.nPort);
  if (!SocketsReady()) return false;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  AddressList addresses;
  if (::getaddrinfo(name.c_str(), port.c_str(), &hints, &addresses.head) != 0) return false;
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(kReachTimeout.count());
  for (const addrinfo* a = addresses.head; a != nullptr; a = a->ai_next) {
    if (::GetTickCount64() >= deadline || stop.StopRequested()) break;
    if (ConnectsBefore(*a, deadline, stop)) return true;
  }
  return false;
}

}  // namespace tarvo::platform
