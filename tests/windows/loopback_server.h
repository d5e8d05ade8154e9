// A small HTTP server on 127.0.0.1 for the download tests: answers each request from a script
// of replies per path, one connection per request ("Connection: close"), each connection on a
// thread of its own (a stalled answer holds up no other).
#pragma once

#include "platform/win32/windows_api.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace tarvo::test_support {

class LoopbackServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string headers;  // extra header lines, each ending in CR LF
    // How the body goes out: whole, or as a broken or hostile server sends it.
    enum class Body {
      kWhole,
      kEndless,  // `body` again and again, without a length, until the client goes
      kCut,      // a length far beyond `body`, then `body`, then the connection is closed
      kReset,    // no answer: the connection is reset once the request is read
      kStall,    // `body`, then nothing more, the connection held open until the client goes
      kTrickle,  // `body` again and again, a byte every 50 ms, until the client goes
    };
    Body how = Body::kWhole;
    // 401 with a Basic challenge, instead of this reply, to a request without Authorization.
    bool guarded = false;

    static Reply Misbehaving(Body how, std::string body = "x") {
      Reply reply{200, std::move(body), ""};
      reply.how = how;
      return reply;
    }
  };

  LoopbackServer() {
    ::InitializeCriticalSection(&lock_);
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ::ntohs(address.sin_port);
      thread_ = ::CreateThread(nullptr, 0, &Serve, this, 0, nullptr);
    }
  }
  ~LoopbackServer() {
    stopping_ = true;
    ::closesocket(listener_);  // ends the accept loop
    if (thread_ != nullptr) {
      ::WaitForSingleObject(thread_, 5000);
      ::CloseHandle(thread_);
    }
    // A connection sees `stopping_` within a send or a 50 ms wait.
    for (int i = 0; i < 500 && connections_ > 0; ++i) ::Sleep(10);
    ::DeleteCriticalSection(&lock_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // The replies for `path`, one per request in turn; the last one repeats.
  void Script(const std::string& path, std::vector<Reply> replies) {
    ::EnterCriticalSection(&lock_);
    scripts_[path] = std::move(replies);
    requests_[path] = 0;
    ::LeaveCriticalSection(&lock_);
  }
  int Requests(const std::string& path) {
    ::EnterCriticalSection(&lock_);
    const int n = requests_[path];
    ::LeaveCriticalSection(&lock_);
    return n;
  }
  // The Authorization header of each request of `path`, one line each ("-" for none).
  std::string Authorizations(const std::string& path) {
    ::EnterCriticalSection(&lock_);
    const std::string seen = authorizations_[path];
    ::LeaveCriticalSection(&lock_);
    return seen;
  }

 private:
  struct Connection {
    LoopbackServer* server;
    SOCKET client;
  };

  static DWORD WINAPI Serve(void* self) {
    auto* server = static_cast<LoopbackServer*>(self);
    for (;;) {
      const SOCKET client = ::accept(server->listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return 0;
      ++server->connections_;
      HANDLE thread = ::CreateThread(nullptr, 0, &Converse, new Connection{server, client}, 0, nullptr);
      if (thread == nullptr) {
        ::closesocket(client);
        --server->connections_;
      } else {
        ::CloseHandle(thread);
      }
    }
  }

  static DWORD WINAPI Converse(void* context) {
    const Connection c = *static_cast<Connection*>(context);
    delete static_cast<Connection*>(context);
    if (c.server->Answer(c.client)) ::shutdown(c.client, SD_SEND);
    ::closesocket(c.client);
    --c.server->connections_;
    return 0;
  }

  // Waits up to 50 ms for the client; false when it has closed the connection.
  static bool ClientStays(SOCKET client) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    timeval wait{0, 50000};
    if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return true;
    char byte;
    return ::recv(client, &byte, 1, MSG_PEEK) > 0;
  }

  // False when the connection is to be reset rather than closed.
  bool Answer(SOCKET client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Reply reply{404, "not here", ""};
    const std::string authorization = HeaderOf(request, "authorization");
    ::EnterCriticalSection(&lock_);
    std::string& seen = authorizations_[path];
    seen += (seen.empty() ? "" : "\n") + (authorization.empty() ? std::string("-") : authorization);
    auto script = scripts_.find(path);
    if (script != scripts_.end() && !script->second.empty()) {
      const std::size_t n = static_cast<std::size_t>(requests_[path]++);
      reply = script->second[n < script->second.size() ? n : script->second.size() - 1];
    }
    ::LeaveCriticalSection(&lock_);
    if (reply.guarded && authorization.empty()) {
      reply = Reply{401, "", "WWW-Authenticate: Basic realm=\"store\"\r\n"};
    }
    using Body = Reply::Body;
    if (reply.how == Body::kReset) {
      const linger abort{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
      return false;
    }
    std::size_t length = reply.body.size();
    if (reply.how == Body::kCut) length = reply.body.size() * 1000 + 1000;
    const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nContent-Type: text/html\r\n" +
                             (reply.how == Body::kEndless || reply.how == Body::kStall || reply.how == Body::kTrickle ? "" : "Content-Length: " + std::to_string(length) + "\r\n") +
                             "Connection: close\r\n" + reply.headers + "\r\n";
    if (!Send(client, head)) return true;
    if (reply.how == Body::kTrickle) {
      for (std::size_t i = 0; !stopping_ && Send(client, reply.body.substr(i % reply.body.size(), 1)); ++i) {
        ::Sleep(50);
      }
      return true;
    }
    while (Send(client, reply.body) && reply.how == Body::kEndless && !reply.body.empty() && !stopping_) {
    }
    while (reply.how == Body::kStall && !stopping_ && ClientStays(client)) {
    }
    return true;
  }

  // The value of header `lowerName` in the request's head; empty when it has none.
  static std::string HeaderOf(const std::string& request, const std::string& lowerName) {
    std::string lower = request;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = lower.find("\r\n" + lowerName + ":");
    if (at == std::string::npos || at > lower.find("\r\n\r\n")) return {};
    std::size_t start = at + 2 + lowerName.size() + 1;
    while (start < request.size() && request[start] == ' ') ++start;
    return request.substr(start, request.find("\r\n", start) - start);
  }

  // False when the client has gone.
  static bool Send(SOCKET client, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
      const int n = ::send(client, data.data() + sent, static_cast<int>(data.size() - sent), 0);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  HANDLE thread_ = nullptr;
  CRITICAL_SECTION lock_;
  std::map<std::string, std::vector<Reply>> scripts_;
  std::map<std::string, int> requests_;
  std::map<std::string, std::string> authorizations_;
};

}  // namespace tarvo::test_support
