// A TCP listener on 127.0.0.1 that never answers a connection: its queue is filled at once, so
// the system lets every further connection wait (POSIX; the reachability tests).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tarvo::test_support {

class PendingListener {
 public:
  PendingListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ::ntohs(address.sin_port);
    // A queue of none takes one connection; the others fill the system's wait list.
    for (int i = 0; i < 3; ++i) {
      queue_.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      (void)::connect(queue_.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  ~PendingListener() {
    for (const int fd : queue_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  PendingListener(const PendingListener&) = delete;
  PendingListener& operator=(const PendingListener&) = delete;

  bool Listening() const { return port_ != 0; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> queue_;
};

}  // namespace tarvo::test_support
