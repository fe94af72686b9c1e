#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::testing {

// One accepted connection of the test server, plain or TLS. Does not own the
// socket: the server closes it after the stream has gone.
class ServerStream {
 public:
  // `tls` null for plain HTTP.
  ServerStream(int fd, SSL_CTX* tls);
  ~ServerStream();
  ServerStream(const ServerStream&) = delete;
  ServerStream& operator=(const ServerStream&) = delete;

  // Completes the TLS handshake (true at once for plain). False on failure.
  bool accept();
  // Reads up to and including the blank line ending a request head; nullopt
  // when the peer closes or errs first, or the head exceeds 64 KiB.
  std::optional<std::string> read_request_head();
  // Writes all of `bytes`; false when the peer is gone.
  bool write(std::string_view bytes);
  // Ends the stream: with `orderly`, sends TLS close_notify first; then sends
  // FIN and waits (at most `linger`) for the peer to close, so that it does
  // not see a reset before reading everything.
  void finish(bool orderly, std::chrono::milliseconds linger);

 private:
  int fd_;
  SSL* ssl_ = nullptr;
};

}  // namespace korvel::testing
