#include "host/sample/sample_store.h"

#include <httplib.h>

#include "host/sample/library_stand_in.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace tarvo::host {

namespace {

bool IsSafeName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  data = s.str();
  return true;
}

bool Between(const std::string& path, const std::string& prefix, const std::string& suffix, std::string& middle) {
  if (path.size() <= prefix.size() + suffix.size()) return false;
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  if (path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  return true;
}

}  // namespace

std::string NoHitsPage(const std::string& code) {
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<title>「" + code + "」の検索結果</title>\n</head>\n<body class=\"pageSearch\">\n"
         "<h1 class=\"srHeading\">「" + code + "」の検索結果</h1>\n"
         "<p class=\"srNoHit\">該当する商品は見つかりませんでした。</p>\n</body>\n</html>\n";
}

struct SampleStore::Impl {
  std::string root;
  std::string host;
  int port = 0;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> refused{false};
  std::atomic<bool> running{false};
  std::atomic<bool> listenEnded{false};  // the server's loop returned (or never started)

  mutable std::mutex mutex;  // guards everything below
  std::chrono::milliseconds delay{0};
  Hook hook;
  int requests = 0;
  std::set<std::pair<std::string, int>> connections;
  std::vector<std::string> paths;
  std::vector<std::string> queries;

  LibraryStandIn library;  // safe on the server's threads

  void Answer(const httplib::Request& request, httplib::Response& response) {
    Hook currentHook;
    std::chrono::milliseconds currentDelay;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++requests;
      connections.emplace(request.remote_addr, request.remote_port);
      paths.push_back(request.path);
      std::string query;
      for (const auto& [key, value] : request.params) query += (query.empty() ? "" : "&") + key + "=" + value;
      queries.push_back(std::move(query));
      currentHook = hook;
      currentDelay = delay;
    }
    if (currentDelay.count() > 0) std::this_thread::sleep_for(currentDelay);
    Reply reply;
    if (!(currentHook && currentHook(request.path, reply)) &&
        !library.Answer(request.path, request.params, "http://" + host + ":" + std::to_string(port), reply)) {
      reply = FromFiles(request.path);
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    if (!reply.more) {
      response.set_content(reply.body, reply.contentType.c_str());
      return;
    }
    struct Stream {
      std::string first;
      std::function<std::string(std::uint64_t)> more;
      std::uint64_t sent = 0;
    };
    auto stream = std::make_shared<Stream>(Stream{std::move(reply.body), std::move(reply.more)});
    response.set_chunked_content_provider(reply.contentType, [stream](std::size_t, httplib::DataSink& sink) {
      std::string chunk =
          stream->sent == 0 && !stream->first.empty() ? std::move(stream->first) : stream->more(stream->sent);
      if (chunk.empty()) {
        sink.done();
        return true;
      }
      stream->sent += chunk.size();
      return sink.write(chunk.data(), chunk.size());
    });
  }

  Reply FromFiles(const std::string& path) const {
    Reply reply;
    std::string name;
    if (Between(path, "/netstore/search_10", ".html", name) && IsSafeName(name)) {
      if (!ReadFile(root + "/search/" + name + ".html", reply.body)) reply.body = NoHitsPage(name);
      return reply;
    }
    if (Between(path, "/product/", ".html", name) && IsSafeName(name) &&
        ReadFile(root + "/product/" + name + ".html", reply.body)) {
      return reply;
    }
    reply.status = 404;
    reply.body = "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body>Not Found</body></html>\n";
    return reply;
  }
};

SampleStore::SampleStore(std::string rootDir) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(rootDir);
  Impl* impl = impl_.get();
  impl->server.Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Answer(request, response);
  });
  // A port that another program listens on must fail the bind. The library's default also sets
  // SO_REUSEPORT, with which a second store would listen on the same port beside the first;
  // SO_REUSEADDR alone only lets a new store take a port whose old connections are closing
  // (on Windows it would let one take a port in use: there the port is held exclusively).
  impl->server.set_socket_options([](socket_t sock) {
    int yes = 1;
#if defined(_WIN32)
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  // Keep a client's connection for a whole batch: that is what a real store allows, and what
  // the connection count measures.
  impl->server.set_keep_alive_max_count(100000);
  impl->server.set_keep_alive_timeout(30);
  // Headers and body go out in two writes; without this each answer waits for the client's
  // delayed acknowledgement.
  impl->server.set_tcp_nodelay(true);
}

SampleStore::~SampleStore() { Stop(); }

bool SampleStore::Start(const std::string& host, int port) {
  if (impl_->running) return false;
  impl_->host = host;
  impl_->port = port == 0 ? impl_->server.bind_to_any_port(host.c_str())
                          : (impl_->server.bind_to_port(host.c_str(), port) ? port : -1);
  if (impl_->port <= 0) return false;
  impl_->running = true;
  impl_->refused = false;
  impl_->listenEnded = false;
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listenEnded = true;
  });
  // Until the server runs, a stop request would go unheard. A listen that fails returns at once:
  // then there is no store to wait for.
  while (!impl_->server.is_running() && !impl_->listenEnded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!impl_->server.is_running()) {
    impl_->thread.join();
    impl_->running = false;
    return false;
  }
  return true;
}

void SampleStore::Stop() {
  if (!impl_->running) return;
  RefuseConnections();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->running = false;
}

int SampleStore::Port() const { return impl_->port; }

std::string SampleStore::BaseUrl() const { return "http://" + impl_->host + ":" + std::to_string(impl_->port); }

void SampleStore::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->delay = delay;
}

void SampleStore::SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->hook = std::move(hook);
}

void SampleStore::RefuseConnections() {
  if (impl_->refused.exchange(true)) return;  // the listening socket is closed once
  impl_->server.stop();
}

int SampleStore::RequestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

int SampleStore::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return static_cast<int>(impl_->connections.size());
}

std::vector<std::string> SampleStore::RequestedPaths() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->paths;
}

std::vector<std::string> SampleStore::RequestedQueries() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->queries;
}

}  // namespace tarvo::host
