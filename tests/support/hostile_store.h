// The misbehaving store of tests/support/hostile_store.py, run for the length of a test (POSIX).
// It serves on 127.0.0.1 and ends with the object, or with this process: it also ends when its
// standard input, a pipe from here, closes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tarvo::test_support {

class HostileStore {
 public:
  // `routes`: "PATH=KIND" (see the script); `root`: the folder of plain pages, may be empty.
  explicit HostileStore(const std::vector<std::string>& routes, const std::string& root = "", bool tls = false) {
    std::vector<std::string> args = {TARVO_PYTHON, TARVO_HOSTILE_STORE};
    if (!root.empty()) args.insert(args.end(), {"--root", root});
    for (const std::string& r : routes) args.insert(args.end(), {"--route", r});
    if (tls) args.push_back("--tls");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const bool spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    if (!spawned) {
      pid_ = -1;
      ::close(out[0]);
      return;
    }
    std::FILE* lines = ::fdopen(out[0], "r");
    char line[64] = {};
    if (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
      const std::string first = line;
      if (first.rfind("PORT ", 0) == 0) port_ = std::stoi(first.substr(5));
      noTls_ = first.rfind("NO TLS", 0) == 0;
    }
    if (lines != nullptr) std::fclose(lines);
  }
  ~HostileStore() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  HostileStore(const HostileStore&) = delete;
  HostileStore& operator=(const HostileStore&) = delete;

  // How many requests `path` has had.
  int Requests(const std::string& path) const {
    const std::string answer = Ask("/_requests" + path);
    return answer.empty() ? -1 : std::atoi(answer.c_str());
  }
  // The Authorization header of each request of `path`, one line each ("-" for none).
  std::string Authorizations(const std::string& path) const { return Ask("/_auth" + path); }

  bool Running() const { return port_ > 0; }
  bool NoTls() const { return noTls_; }  // --tls was asked for, and there is no openssl
  int Port() const { return port_; }
  std::string Url(const std::string& path, bool tls = false) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // The body of the store's answer to `target`; empty when there is none.
  std::string Ask(const std::string& target) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
      if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[512];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
    const std::size_t body = answer.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
  bool noTls_ = false;
};

}  // namespace tarvo::test_support
