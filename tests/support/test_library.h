// A library catalogue for the batch tests: /api/opensearch on 127.0.0.1, answering each ISBN with
// the records the test gave it (none for any other), or every request with one fixed reply.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test_support {

// One record of an answer, in the catalogue's elements; an empty text leaves its element out.
struct CatalogueItem {
  std::string isbn;          // dc:identifier of type dcndl:ISBN, hyphens and all
  std::string title;         // dc:title
  std::string titleReading;  // dcndl:titleTranscription
  std::vector<std::pair<std::string, std::string>> creators;  // dc:creator and its transcription
  std::string link = "https://library.example/books/R100000002-I000000000001";
};

inline std::string CatalogueAnswer(const std::vector<CatalogueItem>& items) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcndl=\"http://ndl.go.jp/dcndl/terms/\" xmlns:openSearch=\"http://a9.com/-/spec/opensearchrss/1.0/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"2.0\">\n<channel>\n"
      "<title>search results</title>\n<openSearch:totalResults>" +
      std::to_string(items.size()) +
      "</openSearch:totalResults>\n<openSearch:startIndex>1</openSearch:startIndex>\n"
      "<openSearch:itemsPerPage>10</openSearch:itemsPerPage>\n";
  const auto element = [&xml](const char* name, const std::string& text, const char* attributes = "") {
    if (!text.empty()) xml += std::string("<") + name + attributes + ">" + text + "</" + name + ">\n";
  };
  for (const CatalogueItem& item : items) {
    xml += "<item>\n";
    element("title", item.title);
    element("link", item.link);
    element("dc:title", item.title);
    element("dcndl:titleTranscription", item.titleReading);
    for (const auto& [name, reading] : item.creators) {
      element("dc:creator", name);
      element("dcndl:creatorTranscription", reading);
    }
    element("dc:identifier", item.isbn, " xsi:type=\"dcndl:ISBN\"");
    xml += "</item>\n";
  }
  return xml + "</channel>\n</rss>\n";
}

class TestLibrary {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };

  TestLibrary() {
    server_.Get("/api/opensearch", [this](const httplib::Request& request, httplib::Response& response) {
      Reply reply;
      const std::string isbn = request.get_param_value("isbn");
      std::function<void(const std::string&)> hook;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({isbn, std::chrono::steady_clock::now()});
        hook = hook_;
      }
      if (hook) hook(isbn);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fixed_) {
          reply = *fixed_;
        } else {
          const auto answer = answers_.find(isbn);
          reply.body = CatalogueAnswer(answer != answers_.end() ? answer->second : std::vector<CatalogueItem>{});
        }
      }
      response.status = reply.status;
      response.set_content(reply.body, "application/xml; charset=UTF-8");
    });
  }
  ~TestLibrary() { Stop(); }
  TestLibrary(const TestLibrary&) = delete;
  TestLibrary& operator=(const TestLibrary&) = delete;

  // The records the library holds for `isbn13` (the request's isbn).
  void Hold(const std::string& isbn13, std::vector<CatalogueItem> items) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[isbn13] = std::move(items);
  }
  // Every request answered with `reply`; nothing: the records again.
  void AnswerAll(std::optional<Reply> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    fixed_ = std::move(reply);
  }

  // Called with the isbn of each request before it is answered, on the server's thread.
  void OnRequest(std::function<void(const std::string& isbn)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }

  bool Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listenEnded_ = true;
    });
    while (!server_.is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server_.is_running();
  }
  // Later requests are refused; the address stays this library's.
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The isbn of each request so far, in order.
  std::vector<std::string> RequestedIsbns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> isbns;
    for (const auto& r : requests_) isbns.push_back(r.isbn);
    return isbns;
  }
  // The shortest time between the arrivals of two requests; nothing for fewer than two.
  std::optional<std::chrono::milliseconds> ShortestGap() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<std::chrono::milliseconds> shortest;
    for (std::size_t k = 1; k < requests_.size(); ++k) {
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests_[k].at - requests_[k - 1].at);
      if (!shortest || gap < *shortest) shortest = gap;
    }
    return shortest;
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }

 private:
  struct Request {
    std::string isbn;
    std::chrono::steady_clock::time_point at;
  };
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<CatalogueItem>> answers_;
  std::optional<Reply> fixed_;
  std::function<void(const std::string&)> hook_;
  std::vector<Request> requests_;
};

}  // namespace tarvo::test_support
