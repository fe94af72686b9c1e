/*
 * Wraps one accepted socket for the test server. Reads and writes go through an SSL object when a
 * TLS context is given, and through recv and send otherwise. serve calls accept,
 * read_request_head, write and finish in that order.
 */
#include "support/https_test_server_stream.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace korvel::testing {

namespace {

constexpr std::size_t kMaxHeadBytes = 64 * 1024;

}  // namespace

ServerStream::ServerStream(int fd, SSL_CTX* tls) : fd_(fd) {
  if (tls) {
    ssl_ = SSL_new(tls);
    if (ssl_) SSL_set_fd(ssl_, fd_);
  }
}

ServerStream::~ServerStream() {
  if (ssl_) SSL_free(ssl_);
}

bool ServerStream::accept() {
  if (!ssl_) return true;
  return SSL_accept(ssl_) == 1;
}

std::optional<std::string> ServerStream::read_request_head() {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // The limit is checked before each read, so a head can reach one buffer beyond 64 KiB before
    // it is rejected.
    if (head.size() > kMaxHeadBytes) return std::nullopt;
    const long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (!ssl_ && n < 0 && errno == EINTR) continue;
      return std::nullopt;
    }
    head.append(buffer, static_cast<std::size_t>(n));
  }
  // Bytes after the blank line, such as a request body, are dropped.
  return head.substr(0, head.find("\r\n\r\n") + 4);
}

bool ServerStream::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                        : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (!ssl_ && n < 0 && errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ServerStream::finish(bool orderly, std::chrono::milliseconds linger) {
  if (orderly && ssl_) SSL_shutdown(ssl_);
  ::shutdown(fd_, SHUT_WR);
  // Drains what the peer still sends (its close_notify) until it closes.
  char buffer[4096];
  pollfd pfd{fd_, POLLIN, 0};
  while (::poll(&pfd, 1, static_cast<int>(linger.count())) > 0) {
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) break;
  }
}

}  // namespace korvel::testing
