#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/http_client.hpp"
#include "platform/os_error.hpp"

namespace korvel::platform {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kReceiveBufferBytes = 512 * 1024;

void global_init_once() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// State shared with libcurl's callbacks for one exchange.
struct Exchange {
  const HttpHandlers& handlers;
  HttpResponseHead head{};      // the response whose header lines are arriving
  bool head_delivered = false;  // on_head has been called
  bool aborted = false;         // a handler returned false
  std::exception_ptr fault{};   // a handler threw; rethrown once libcurl is out of the way
  std::string extra_ca_pem{};

  // Calls on_head once; false when the caller wants to stop.
  bool deliver_head() {
    if (head_delivered) return !aborted;
    head_delivered = true;
    if (handlers.on_head && !handlers.on_head(head)) aborted = true;
    return !aborted;
  }
};

bool is_followed_redirect(const HttpResponseHead& head) {
  return head.status >= 300 && head.status < 400 && head.header("location").has_value();
}

// Parses one header line. Each status line starts a new response (an interim
// 1xx, a redirect or the final one); the blank line ending the final one
// delivers the head before libcurl reads any of its body.
size_t read_header_line(Exchange& ex, char* data, size_t size, size_t count) {
  const std::string_view line(data, size * count);
  if (ex.head_delivered) return line.size();  // trailers
  if (line.starts_with("HTTP/")) {
    ex.head = {};
    const auto space = line.find(' ');
    if (space != std::string_view::npos)
      ex.head.status = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
  } else if (trim(line).empty()) {
    const bool interim = ex.head.status >= 100 && ex.head.status < 200;
    if (!interim && !is_followed_redirect(ex.head) && !ex.deliver_head()) return 0;
  } else if ((line.front() == ' ' || line.front() == '\t') && !ex.head.headers.empty()) {
    ex.head.headers.back().second.append(" ").append(trim(line));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    ex.head.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return line.size();
}

size_t read_body_piece(Exchange& ex, char* data, size_t size, size_t count) {
  const std::string_view piece(data, size * count);
  if (!ex.deliver_head()) return 0;
  if (ex.handlers.on_body && !ex.handlers.on_body(piece)) {
    ex.aborted = true;
    return 0;
  }
  return piece.size();
}

// libcurl is C: nothing may unwind through it.
template <size_t (*Read)(Exchange&, char*, size_t, size_t)>
size_t guarded(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  try {
    return Read(ex, data, size, count);
  } catch (...) {
    ex.fault = std::current_exception();
    ex.aborted = true;
    return 0;
  }
}

// Adds the extra trust anchors to the store libcurl has already filled with
// the system's, so that both are accepted.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto& pem = static_cast<Exchange*>(user)->extra_ca_pem;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
  if (!bio || !store) return CURLE_SSL_CACERT_BADFILE;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::expected<std::string, HttpError> read_ca_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const std::string os_text = last_os_error_text();
    return std::unexpected(HttpError{HttpFailure::kClientSetup, path.string() + ": " + os_text});
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

void configure(CURL* curl, const HttpRequest& request, Exchange& ex, curl_slist* headers,
               char* error_buffer) {
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A proxy's own CONNECT reply must not be taken for the server's response.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &guarded<&read_header_line>);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &guarded<&read_body_piece>);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
  if (!ex.extra_ca_pem.empty()) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &add_extra_ca);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &ex);
  }
}

}  // namespace

std::expected<void, HttpError> http_get(const HttpRequest& request, const HttpHandlers& handlers) {
  global_init_once();
  Exchange ex{handlers};
  if (request.ca_file) {
    auto pem = read_ca_file(*request.ca_file);
    if (!pem) return std::unexpected(std::move(pem.error()));
    ex.extra_ca_pem = std::move(*pem);
  }
  CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(HttpError{HttpFailure::kClientSetup, "cannot create the HTTP client"});

  HeaderList headers(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    // Appending returns the head of the list, which is new only for the first entry.
    curl_slist* head = curl_slist_append(headers.get(), (name + ": " + value).c_str());
    if (!head) return std::unexpected(HttpError{HttpFailure::kClientSetup, "out of memory"});
    if (!headers) headers.reset(head);
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  configure(curl.get(), request, ex, headers.get(), error_buffer);

  const CURLcode code = curl_easy_perform(curl.get());
  curl.reset();
  // Callers are often short-lived or detached worker threads that the process
  // does not wait for; the thread's OpenSSL state is released here rather than
  // at thread exit, which may never come before the process ends.
  OPENSSL_thread_stop();
  if (ex.fault) std::rethrow_exception(ex.fault);
  if (code == CURLE_OK && ex.deliver_head()) return {};
  std::string description = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  if (code == CURLE_OK) description = "stopped by the caller";
  const HttpFailure kind = ex.aborted          ? HttpFailure::kAborted
                           : ex.head_delivered ? HttpFailure::kBodyBroken
                                               : HttpFailure::kNoResponse;
  return std::unexpected(HttpError{kind, std::move(description)});
}

}  // namespace korvel::platform
