// Page downloads with URLDownloadToFileA, and the reachability test with a short winsock
// connect.
//
// The download goes to "<path>.part" and is moved into place only when the server answered
// with a status below 400, so a failure never leaves a file at `path`. A bind callback of ours
// reads the status and Retry-After from the response; retries follow download_rules.h. The cache entry
// of the address is dropped first so that every download asks the server. The system keeps its
// own connections between downloads, so there is no session to end.
//
// The same callback keeps the download bounded: the system calls it for every chunk that
// arrives, and it aborts (E_ABORT) when the page passes kMaxPageBytes (counted as the system
// writes it to its cache file, so after decompression), when the attempt outlives its time, or
// when the stop token asks to stop. Asking the token services the wait window: its stop button
// is otherwise only seen between codes.
//
// The part file is made fresh with CREATE_NEW after whatever stood there is gone; a link (a
// reparse point) at the part file or at `path` is removed itself, never followed.
#include "platform/win32/windows_api.h"

#include <wininet.h>
#include <urlmon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <string_view>

#include "platform/download_rules.h"
#include "platform/platform.h"

namespace tarvo::platform {

namespace {

constexpr int kReachTimeoutMilliseconds = 5000;

// Sees the response of one download: its status code and Retry-After, and how much of the page
// has come; ends the download early when it must. Everything else is left to the system.
class ResponseWatcher final : public IBindStatusCallback, public IHttpNegotiate {
 public:
  ResponseWatcher(const StopToken& stop, ULONGLONG deadline) : stop_(stop), deadline_(deadline) {}

  DWORD status = 0;
  DWORD retryAfterSeconds = 0;
  AttemptEnd abortedFor = AttemptEnd::kSaved;  // kSaved: not aborted by this callback
  bool requestSent = false;  // the connection was made and the request went out
  bool cut = false;          // the body ended before the length the server announced

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *object = static_cast<IBindStatusCallback*>(this);
    } else if (IsEqualIID(riid, IID_IHttpNegotiate)) {
      *object = static_cast<IHttpNegotiate*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IBindStatusCallback
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG length, ULONG statusCode, LPCWSTR text) override {
    if (statusCode == BINDSTATUS_CACHEFILENAMEAVAILABLE && text != nullptr) cacheFile_ = text;
    if (statusCode == BINDSTATUS_SENDINGREQUEST) requestSent = true;
    // The system reports a connection closed inside the body as a successful end.
    if (statusCode == BINDSTATUS_ENDDOWNLOADDATA) cut = length > 0 && progress < length;
    return Check(progress);
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO*) override {
    if (flags != nullptr) *flags |= BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD size, FORMATETC*, STGMEDIUM*) override {
    return Check(size);
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  // IHttpNegotiate
  HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
    if (additional != nullptr) *additional = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnResponse(DWORD code, LPCWSTR headers, LPCWSTR, LPWSTR* additional) override {
    if (additional != nullptr) *additional = nullptr;
    status = code;
    if (headers != nullptr) retryAfterSeconds = RetryAfter(headers);
    return S_OK;
  }

 private:
  ~ResponseWatcher() = default;

  // S_OK to go on; E_ABORT, with the reason kept, to end the download.
  HRESULT Check(ULONG received) {
    if (abortedFor == AttemptEnd::kSaved) {
      std::uint64_t size = received;
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!cacheFile_.empty() && ::GetFileAttributesExW(cacheFile_.c_str(), GetFileExInfoStandard, &data)) {
        size = std::max(size, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
      }
      if (size > kMaxPageBytes) {
        abortedFor = AttemptEnd::kTooLarge;
      } else if (stop_.StopRequested()) {
        abortedFor = AttemptEnd::kCancelled;
      } else if (::GetTickCount64() > deadline_) {
        abortedFor = AttemptEnd::kTimedOut;
      }
    }
    return abortedFor == AttemptEnd::kSaved ? S_OK : E_ABORT;
  }

  // The seconds of a "Retry-After: <seconds>" header line; 0 when there is none (a date counts
  // as none).
  static DWORD RetryAfter(std::wstring_view headers) {
    constexpr std::wstring_view kName = L"retry-after:";
    for (std::size_t start = 0; start < headers.size();) {
      std::size_t end = headers.find(L'\n', start);
      if (end == std::wstring_view::npos) end = headers.size();
      std::wstring_view line = headers.substr(start, end - start);
      start = end + 1;
      if (line.size() <= kName.size()) continue;
      bool match = true;
      for (std::size_t i = 0; i < kName.size() && match; ++i) match = std::towlower(line[i]) == kName[i];
      if (!match) continue;
      DWORD seconds = 0;
      for (wchar_t c : line.substr(kName.size())) {
        if (c == L' ' || c == L'\t') continue;
        if (c < L'0' || c > L'9') break;
        seconds = std::min<DWORD>(seconds * 10 + static_cast<DWORD>(c - L'0'), 86400);
      }
      return seconds;
    }
    return 0;
  }

  const StopToken& stop_;
  const ULONGLONG deadline_;
  std::wstring cacheFile_;
  std::atomic<ULONG> references_{1};
};

AttemptEnd EndOf(HRESULT hr) {
  switch (hr) {
    case INET_E_CANNOT_CONNECT:
    case INET_E_DOWNLOAD_FAILURE:  // what a refused connection reports on some systems
      return AttemptEnd::kRefused;
    case INET_E_RESOURCE_NOT_FOUND:
      return AttemptEnd::kHostNotFound;
    case INET_E_CONNECTION_TIMEOUT:
      return AttemptEnd::kTimedOut;
    case INET_E_INVALID_CERTIFICATE:
    case INET_E_SECURITY_PROBLEM:
      return AttemptEnd::kUntrusted;
    case INET_E_CANNOT_LOAD_DATA:
    case INET_E_DATA_NOT_AVAILABLE:
      return AttemptEnd::kReset;
    default:
      return AttemptEnd::kOther;
  }
}

Attempt WriteFailure(const std::string& file, DWORD error) {
  Attempt attempt(AttemptEnd::kWriteFailed);
  attempt.file = file;
  attempt.systemWords = win32::SystemMessage(error);
  return attempt;
}

// Removes whatever entry is at `file` without following it: a link (file or folder) goes
// itself. A real folder stays, and is a failure. True when nothing is there now.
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

// The part file, made fresh and empty for the system to fill.
bool CreateFresh(const std::string& part, Attempt& failure) {
  if (!RemoveEntry(part, failure)) return false;
  HANDLE file = ::CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failure = WriteFailure(part, ::GetLastError());
    return false;
  }
  ::CloseHandle(file);
  return true;
}

Attempt TryOnce(const std::string& url, const std::string& part, const std::string& path, const StopToken& stop) {
  Attempt failure;
  if (!CreateFresh(part, failure)) return failure;
  ::DeleteUrlCacheEntryA(url.c_str());
  const auto timeout = static_cast<ULONGLONG>(DownloadTimeout().count());
  ResponseWatcher* watcher = new ResponseWatcher(stop, ::GetTickCount64() + timeout);
  const HRESULT hr = ::URLDownloadToFileA(nullptr, url.c_str(), part.c_str(), 0, watcher);
  Attempt attempt(EndOf(hr), static_cast<int>(watcher->status), static_cast<int>(watcher->retryAfterSeconds));
  const AttemptEnd abortedFor = watcher->abortedFor;
  const bool requestSent = watcher->requestSent;
  const bool cut = watcher->cut;
  watcher->Release();
  ::DeleteUrlCacheEntryA(url.c_str());

  if (abortedFor != AttemptEnd::kSaved) {
    attempt.end = abortedFor;
  } else if (attempt.httpStatus >= 400) {
    attempt.end = AttemptEnd::kHttpError;
  } else if (cut) {
    attempt.end = AttemptEnd::kReset;
  } else if (SUCCEEDED(hr)) {
    attempt.end = AttemptEnd::kSaved;
  } else if (attempt.end == AttemptEnd::kRefused && requestSent && attempt.httpStatus == 0) {
    // The system names a refused connection and one dropped after the request alike.
    attempt.end = AttemptEnd::kReset;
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

// A TCP connection to one address within the time given; closed again at once.
bool ConnectsWithin(const addrinfo& address, int milliseconds) {
  const SOCKET s = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  bool connected = false;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) == 0) {
    connected = ::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0;
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
      connected = ::select(0, nullptr, &writable, &failed, &timeout) > 0 && FD_ISSET(s, &writable) != 0 &&
                  FD_ISSET(s, &failed) == 0;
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

bool CanReach(const std::string& url) {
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
  const ULONGLONG deadline = ::GetTickCount64() + kReachTimeoutMilliseconds;
  for (const addrinfo* a = addresses.head; a != nullptr; a = a->ai_next) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) break;
    if (ConnectsWithin(*a, static_cast<int>(deadline - now))) return true;
  }
  return false;
}

}  // namespace tarvo::platform
