/*
 * Implements the scripted test server. The constructor optionally builds a TLS context from the
 * test certificates, listens on a loopback port the kernel picks, and starts an acceptor thread.
 * The acceptor polls the listening socket and a wake pipe, and starts one thread per connection
 * running serve. serve does the handshake, reads and records one request head, picks a response,
 * writes it and finishes the stream. Responses come from per-path queues, then the handler, then a
 * built-in 404. A single mutex guards the queues, handler, requests, open sockets, threads and the
 * stopping flag. stop sets that flag, unblocks every waiter, and joins all threads before closing
 * descriptors.
 */
#include "support/https_test_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/https_test_server_stream.hpp"
#include "support/test_ca.hpp"

namespace korvel::testing {
namespace {

// Caps each write at 1 MiB, so a large body goes out in steps and body_bytes_sent grows as it
// goes. The cap also keeps the size that write casts to int for SSL_write in range.
constexpr std::size_t kMaxWriteBytes = 1024 * 1024;
// The longest finish waits for the peer to close after the response.
constexpr std::chrono::milliseconds kLinger{2000};

// Passing unsigned char keeps std::tolower defined for bytes above 127. std::ranges::equal also
// requires equal lengths.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Strips spaces and tabs at both ends; "  gzip \t" becomes "gzip", and an all-blank value becomes
// empty.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

std::string reason_phrase(int status) {
  static const std::map<int, std::string> kPhrases = {{200, "OK"},
                                                      {204, "No Content"},
                                                      {206, "Partial Content"},
                                                      {301, "Moved Permanently"},
                                                      {302, "Found"},
                                                      {303, "See Other"},
                                                      {307, "Temporary Redirect"},
                                                      {308, "Permanent Redirect"},
                                                      {400, "Bad Request"},
                                                      {403, "Forbidden"},
                                                      {404, "Not Found"},
                                                      {416, "Range Not Satisfiable"},
                                                      {500, "Internal Server Error"},
                                                      {502, "Bad Gateway"},
                                                      {503, "Service Unavailable"}};
  const auto it = kPhrases.find(status);
  // An unlisted code still yields a valid status line, for example "HTTP/1.1 418 Status".
  return it != kPhrases.end() ? it->second : "Status";
}

// Splits the request line at its first two spaces; "GET /a?b=1 HTTP/1.1" gives method GET, target
// "/a?b=1", path "/a" and query "b=1". Each following line that contains a colon becomes a header,
// with its name as sent and its value trimmed. Order and duplicates are kept. The empty line that
// ends the head has no colon, so it adds nothing.
RecordedRequest parse_request(const std::string& head) {
  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string_view first(head.data(), line_end);
  const auto sp1 = first.find(' ');
  const auto sp2 = first.find(' ', sp1 + 1);
  request.method = std::string(first.substr(0, sp1));
  if (sp1 != std::string_view::npos) request.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
  const auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  // Without a '?', query stays empty and path is the whole target.
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  for (std::size_t pos = line_end + 2; pos < head.size();) {
    line_end = head.find("\r\n", pos);
    const std::string_view line(head.data() + pos, line_end - pos);
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      request.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    pos = line_end + 2;
  }
  return request;
}

// Writes the headers in the order given. Content-Length and Connection: close are added only when
// no header of that name is present, compared case-insensitively.
std::string response_head(const ScriptedResponse& response) {
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
  bool has_length = false, has_connection = false;
  for (const auto& [name, value] : response.headers) {
    head += name + ": " + value + "\r\n";
    has_length = has_length || equals_ignoring_case(name, "content-length");
    has_connection = has_connection || equals_ignoring_case(name, "connection");
  }
  if (response.add_content_length && !has_length) {
    // Declares the full body size even when cut_after stops the body early, so the client sees a
    // truncated response.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  if (!has_connection) head += "Connection: close\r\n";
  return head + "\r\n";
}

SSL_CTX* new_tls_context() {
  const TestCertificates& certs = test_certificates();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
  BIO* cert_bio =
      BIO_new_mem_buf(certs.server_cert_pem.data(), static_cast<int>(certs.server_cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(certs.server_key_pem.data(), static_cast<int>(certs.server_key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  const bool ok =
      cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
  // The context keeps its own references to the certificate and key, so the local copies are
  // released whether loading succeeded or not.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!ok) {
    // On failure the context is freed before the throw, so the caller never holds it.
    SSL_CTX_free(ctx);
    throw std::runtime_error("loading the test server certificate failed");
  }
  return ctx;
}

}  // namespace

// Linear scan in arrival order, so with duplicate headers the earliest one wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

struct HttpsTestServer::Impl {
  Scheme scheme;
  SSL_CTX* tls = nullptr;
  int listen_fd = -1;
  // A byte written to the write end wakes the acceptor's poll so it can return.
  int wake_pipe[2] = {-1, -1};
  std::uint16_t port = 0;
  // Atomic because connection threads add to it while writing without holding the mutex.
  std::atomic<std::uint64_t> body_bytes_sent{0};

  mutable std::mutex mutex;
  std::condition_variable stop_requested;
  bool stopping = false;
  struct Queued {
    std::shared_ptr<const ScriptedResponse> response;
    // served lets enqueue tell a repeating last response that has already answered from one still
    // waiting.
    bool served = false;  // answered at least once as the last one left
  };
  std::map<std::string, std::deque<Queued>> queues;
  std::function<ScriptedResponse(const RecordedRequest&)> handler;
  std::vector<RecordedRequest> requests;
  // Sockets whose serve is still running; stop shuts them down to unblock reads and writes.
  std::set<int> open_fds;
  std::vector<std::thread> connections;
  std::thread acceptor;

  void listen();
  void accept_loop();
  void serve(int fd);
  std::shared_ptr<const ScriptedResponse> choose(const RecordedRequest& request);
  bool respond(ServerStream& stream, const ScriptedResponse& response);
  bool wait_unless_stopping(std::chrono::milliseconds delay);
  void stop();
};

// The address leaves the port at zero, so the kernel picks a free one, read back with getsockname.
// Any failed step throws. The constructor's catch then runs stop, which closes whatever was
// opened.
void HttpsTestServer::Impl::listen() {
  listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd, 64) != 0 ||
      ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("test server cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
}

void HttpsTestServer::Impl::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    // An interrupted poll leaves every revents zero, so the loop simply polls again.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // stopping is checked under the same lock that stop uses to set it and shut sockets down. A
    // connection accepted after that point is therefore closed, never served unshut.
    std::lock_guard lock(mutex);
    if (stopping) {
      ::close(fd);
      return;
    }
    open_fds.insert(fd);
    // The thread starts while the lock is held. serve takes the mutex only after reading a
    // request, so it never blocks on this.
    connections.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpsTestServer::Impl::serve(int fd) {
  {
    // The stream lives in an inner scope, so its SSL object is freed before the descriptor is
    // closed.
    ServerStream stream(fd, tls);
    bool orderly = false;
    if (stream.accept()) {
      if (auto head = stream.read_request_head()) {
        RecordedRequest request = parse_request(*head);
        {
          std::lock_guard lock(mutex);
          // Recorded before a response is chosen, so requests() shows it even while the response
          // stalls.
          requests.push_back(request);
        }
        orderly = respond(stream, *choose(request));
      }
    }
    stream.finish(orderly, kLinger);
  }
  // The erase and close happen under the lock, so stop never shuts down a descriptor number that
  // has already been closed and perhaps reused.
  std::lock_guard lock(mutex);
  open_fds.erase(fd);
  ::close(fd);
}

// With responses A then B queued for "/x", requests get A, then B, B, B and so on. B stays at the
// front marked served, so a later enqueue replaces it. The shared_ptr keeps a response alive while
// it is written, even after it has been popped. The handler is copied under the lock and called
// outside it, so it may call the server's own locking methods.
std::shared_ptr<const ScriptedResponse> HttpsTestServer::Impl::choose(const RecordedRequest& request) {
  std::function<ScriptedResponse(const RecordedRequest&)> fallback;
  {
    std::lock_guard lock(mutex);
    if (auto it = queues.find(request.path); it != queues.end() && !it->second.empty()) {
      auto& queue = it->second;
      auto response = queue.front().response;
      if (queue.size() > 1) {
        queue.pop_front();
      } else {
        queue.front().served = true;
      }
      return response;
    }
    fallback = handler;
  }
  if (fallback) return std::make_shared<const ScriptedResponse>(fallback(request));
  ScriptedResponse not_found;
  not_found.status = 404;
  not_found.headers = {{"Content-Type", "text/plain"}};
  not_found.body = "not found";
  return std::make_shared<const ScriptedResponse>(std::move(not_found));
}

// Returns whether the response was complete (an orderly close may follow).
bool HttpsTestServer::Impl::respond(ServerStream& stream, const ScriptedResponse& response) {
  // A stall writes nothing and holds the connection until stop sets stopping. It returns false, so
  // finish sends no close_notify.
  if (response.stall) {
    std::unique_lock lock(mutex);
    stop_requested.wait(lock, [this] { return stopping; });
    return false;
  }
  if (!stream.write(response_head(response))) return false;
  // With a 10-byte body and cut_after 4, only 4 body bytes are written.
  const std::size_t end = std::min(response.body.size(), response.cut_after.value_or(response.body.size()));
  const std::size_t piece = response.piece_size == 0 ? end : response.piece_size;
  for (std::size_t pos = 0; pos < end;) {
    // The delay comes before every piece, the first included, and a stop during it abandons the
    // response.
    if (response.piece_size != 0 && !wait_unless_stopping(response.piece_delay)) return false;
    const std::size_t piece_end = std::min(end, pos + piece);
    for (; pos < piece_end;) {
      const std::size_t n = std::min(kMaxWriteBytes, piece_end - pos);
      if (!stream.write(std::string_view(response.body).substr(pos, n))) return false;
      body_bytes_sent += n;
      pos += n;
    }
  }
  // A cut response counts as incomplete, so the connection is not closed in an orderly way.
  return !response.cut_after.has_value();
}

bool HttpsTestServer::Impl::wait_unless_stopping(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex);
  // With a zero delay this only checks the flag. Otherwise it returns false as soon as stop
  // signals, without waiting out the delay.
  if (delay.count() > 0) stop_requested.wait_for(lock, delay, [this] { return stopping; });
  return !stopping;
}

// The order matters. The acceptor is joined before the connection threads are taken, so no new
// thread can appear afterwards. Descriptors are closed and the TLS context freed only after every
// thread has finished with them. stop also runs from a failed constructor, so the
// negative-descriptor and null checks cover members that were never set up.
void HttpsTestServer::Impl::stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
    // Unblocks reads and writes of every live connection.
    for (int fd : open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  stop_requested.notify_all();
  // The write result is discarded explicitly; the wake byte matters only while the acceptor is
  // polling.
  if (wake_pipe[1] >= 0) (void)!::write(wake_pipe[1], "x", 1);
  if (acceptor.joinable()) acceptor.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex);
    threads.swap(connections);
  }
  for (auto& thread : threads) thread.join();
  for (int fd : {listen_fd, wake_pipe[0], wake_pipe[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (tls) SSL_CTX_free(tls);
}

HttpsTestServer::HttpsTestServer(Scheme scheme) : impl_(std::make_unique<Impl>()) {
  // A client that goes away mid-response must not kill the test process.
  static const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)sigpipe_ignored;
  impl_->scheme = scheme;
  try {
    if (scheme == Scheme::kHttps) impl_->tls = new_tls_context();
    impl_->listen();
  } catch (...) {
    // The destructor does not run when a constructor throws, so stop releases whatever was opened
    // before rethrowing.
    impl_->stop();
    throw;
  }
  // The thread holds a raw Impl pointer. That is sound because the destructor's stop joins the
  // thread before impl_ is destroyed.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

HttpsTestServer::~HttpsTestServer() { impl_->stop(); }

std::string HttpsTestServer::origin() const {
  return std::string(impl_->scheme == Scheme::kHttps ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(impl_->port);
}

std::string HttpsTestServer::url(std::string_view path_and_query) const {
  return origin() + std::string(path_and_query);
}

const std::filesystem::path& HttpsTestServer::ca_file() { return test_certificates().ca_file; }

void HttpsTestServer::enqueue(std::string path, ScriptedResponse response) {
  std::lock_guard lock(impl_->mutex);
  auto& queue = impl_->queues[std::move(path)];
  // Drops only a single remaining response that has already answered. A served response with
  // others behind it is never kept, because choose pops it when more remain.
  if (queue.size() == 1 && queue.front().served) queue.pop_front();
  queue.push_back({std::make_shared<const ScriptedResponse>(std::move(response))});
}

void HttpsTestServer::set_handler(std::function<ScriptedResponse(const RecordedRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// An atomic load with no lock, so the value may lag writes still in progress.
std::uint64_t HttpsTestServer::body_bytes_sent() const { return impl_->body_bytes_sent; }

}  // namespace korvel::testing
