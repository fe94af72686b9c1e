#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::platform {

// One GET exchange. Only https is allowed, for the address and for every
// redirect (at most 10 are followed). Proxies come from the standard
// environment variables. No user-agent header is sent; the client's default
// Accept: */* is.
struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // added as given
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{10000};  // the whole exchange, body included
  std::optional<std::filesystem::path> ca_file;    // added to the system's trust anchors
};

// The head of the final response (after redirects).
struct HttpResponseHead {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order

  // The value of the last header named `name` (case-insensitive), if any.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

enum class HttpFailure {
  kClientSetup,  // the client could not be set up (e.g. an unreadable CA file); nothing was sent
  kNoResponse,   // no response head arrived: address, network, TLS, redirects, time limit
  kBodyBroken,   // the head arrived but the body broke off or the time limit ran out
  kAborted,      // a handler asked to stop
};

struct HttpError {
  HttpFailure kind;
  std::string description;  // the client's own description of the failure
};

struct HttpHandlers {
  // Called once with the final response head, before any body piece. Return
  // false to stop without reading the body.
  std::function<bool(const HttpResponseHead&)> on_head;
  // Called with each piece of the body as it arrives. Return false to stop.
  std::function<bool(std::string_view piece)> on_body;
};

// Performs the exchange on the calling thread, streaming the body to
// `handlers`. A new client per call; nothing is shared between calls. An
// exception thrown by a handler ends the exchange and is rethrown here, after
// the client has been released.
[[nodiscard]] std::expected<void, HttpError> http_get(const HttpRequest& request,
                                                      const HttpHandlers& handlers);

}  // namespace korvel::platform
