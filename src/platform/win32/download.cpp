// Page downloads with URLDownloadToFileA, and the reachability test with a short winsock
// connect.
//
// The download goes to "<path>.part" and is moved into place only when the server answered
// with a status below 400, so a failure never leaves a file at `path`. A bind callback of ours
// reads the status and Retry-After from the response; retries follow download_rules.h. The cache entry
// of the address is dropped first so that every download asks the server. The system keeps its
// own connections between downloads, so there is no session to end.
#include "platform/win32/windows_api.h"

#include <wininet.h>
#include <urlmon.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <string_view>

#include "platform/download_rules.h"
#include "platform/platform.h"

namespace tarvo::platform {

namespace {

constexpr int kReachTimeoutMilliseconds = 5000;

// Sees the response of one download: its status code and Retry-After. Everything else is left
// to the system.
class ResponseWatcher final : public IBindStatusCallback, public IHttpNegotiate {
 public:
  DWORD status = 0;
  DWORD retryAfterSeconds = 0;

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
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO*) override {
    if (flags != nullptr) *flags |= BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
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

Attempt TryOnce(const std::string& url, const std::string& part, const std::string& path) {
  ::DeleteUrlCacheEntryA(url.c_str());
  ResponseWatcher* watcher = new ResponseWatcher;
  const HRESULT hr = ::URLDownloadToFileA(nullptr, url.c_str(), part.c_str(), 0, watcher);
  Attempt attempt{EndOf(hr), static_cast<int>(watcher->status), static_cast<int>(watcher->retryAfterSeconds)};
  watcher->Release();
  ::DeleteUrlCacheEntryA(url.c_str());

  if (attempt.httpStatus >= 400) {
    attempt.end = AttemptEnd::kHttpError;
  } else if (SUCCEEDED(hr)) {
    attempt.end = FileExists(part) ? AttemptEnd::kSaved : AttemptEnd::kWriteFailed;
  }
  if (attempt.end == AttemptEnd::kSaved) {
    if (::MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return attempt;
    attempt.end = AttemptEnd::kWriteFailed;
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

Status DownloadUrlToFile(const std::string& url, const std::string& path) {
  if (path.empty()) return {StatusKind::kWriteFailed, path, "no file named"};
  if (url.empty()) return {StatusKind::kUnreachable, url, "no address"};
  const std::string part = path + ".part";
  for (int retry = 0;; ++retry) {
    const Attempt attempt = TryOnce(url, part, path);
    if (attempt.end == AttemptEnd::kSaved || !WorthRetrying(attempt) || retry == kMaxRetries) {
      return DownloadStatus(attempt, url, path);
    }
    ::Sleep(static_cast<DWORD>(PauseBeforeRetry(retry, attempt).count()));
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
