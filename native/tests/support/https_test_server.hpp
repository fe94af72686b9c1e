#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::testing {

// What the server answers to one request. The head is "HTTP/1.1 <status>
// <reason>", the given headers, Content-Length (see below) and
// Connection: close.
struct ScriptedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};  // written as given, in order
  std::string body{};
  bool add_content_length = true;            // adds Content-Length: body.size() unless headers has one
  std::size_t piece_size = 0;                // 0 = body in one write; else writes of this size...
  std::chrono::milliseconds piece_delay{0};  // ...with this delay before each piece
  std::optional<std::size_t> cut_after{};    // close the connection abruptly after this many body bytes
  bool stall = false;                        // read the request, never answer (until the server stops)
};

// A request as the server received it.
struct RecordedRequest {
  std::string method, target, path, query;  // target = path + "?" + query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  // The value of the first header named `name` (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// A scripted HTTP/1.1 server on 127.0.0.1 (random port), over TLS with a
// certificate of the process's throwaway CA, or plain. One thread per
// connection; one request per connection. All members are thread-safe.
class HttpsTestServer {
 public:
  enum class Scheme { kHttps, kPlainHttp };

  // Starts listening at once. Throws std::runtime_error when it cannot.
  explicit HttpsTestServer(Scheme scheme = Scheme::kHttps);
  // Stops accepting, unblocks stalled and slow responses, closes every
  // connection and joins all threads.
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // "https://127.0.0.1:PORT" (or "http://..." for kPlainHttp).
  std::string origin() const;
  // origin() + path_and_query.
  std::string url(std::string_view path_and_query) const;
  // PEM file of the throwaway CA that issued the server certificate (one per
  // test process, in /tmp whatever TMPDIR says, removed at exit).
  static const std::filesystem::path& ca_file();

  // Queues `response` for requests whose path (without query) is `path`: FIFO,
  // and the last one left answers every further request until another one is
  // queued behind it (a repeating response that has been served is replaced).
  void enqueue(std::string path, ScriptedResponse response);
  // Answers requests that no queue matches (without one they get 404).
  void set_handler(std::function<ScriptedResponse(const RecordedRequest&)> handler);

  // Requests received so far, in arrival order (each recorded once its head has
  // been read, before it is answered).
  std::vector<RecordedRequest> requests() const;
  // Total body bytes written to clients so far.
  std::uint64_t body_bytes_sent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvel::testing
