/*
 * Holds the pure helpers of the download job: naming the partial file, building the request URL,
 * parsing size headers, formatting status and error text, and computing progress and its reporting
 * pace. The functions share no state; the job calls them from its transfer callbacks and before
 * the request.
 */
#include "download/download_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/sha256.hpp"

namespace korvel {
namespace {

// Counted in characters of the digest, or in hex digits of the URL hash.
constexpr std::size_t kTagLength = 16;

// A plain range test, so the result does not depend on the locale.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Statuses not listed give an empty view, which status_line_text replaces with a placeholder.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

}  // namespace

// An expected hash given but empty yields an empty tag; run_job never passes one, because
// choose_inputs drops empty hashes.
std::string file_tag(const std::optional<std::string>& expected_hash, std::string_view url) {
  std::string tag;
  if (expected_hash) {
    // Count characters, not bytes: a UTF-8 sequence is one character.
    for (std::size_t i = 0; i < expected_hash->size() && tag.size() < kTagLength; ++i) {
      const char c = (*expected_hash)[i];
      // Continuation bytes are skipped, so a multi-byte character adds only its lead byte.
      // Example: "é" (two bytes) becomes one '_'.
      if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
      tag += is_ascii_alnum(c) ? ascii_lower(c) : '_';
    }
    return tag;
  }
  // With no digest, the name is derived from the URL, so each URL resumes only its own partial
  // file.
  return platform::sha256_hex(url).substr(0, kTagLength);
}

std::string temp_file_name(std::string_view tag) { return "korvel-setup-" + std::string(tag) + ".exe.tmp"; }

std::string with_time_parameter(std::string_view url, std::int64_t unix_seconds) {
  const bool has_query = url.find('?') != std::string_view::npos;
  return std::string(url) + (has_query ? "&t=" : "?t=") +
         std::to_string(std::max<std::int64_t>(unix_seconds, 0));
}

std::optional<std::uint64_t> parse_decimal(std::string_view value) {
  // A lone "+" becomes empty after this and yields nullopt.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // This rejects the digit that would wrap past the uint64 maximum before the multiplication is
    // done.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::uint64_t content_range_total(std::string_view value) {
  // Any control or non-ASCII byte makes the whole value count as unknown (0).
  const bool readable =
      std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
  if (!readable) return 0;
  const auto slash = value.rfind('/');
  if (slash != std::string_view::npos) value.remove_prefix(slash + 1);
  return parse_decimal(value).value_or(0);
}

std::string utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the split character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// Example: 404 gives "404 Not Found"; 299 gives "299 <unknown status code>".
std::string status_line_text(int status) {
  const std::string_view phrase = reason_phrase(status);
  return std::to_string(status) + " " + (phrase.empty() ? "<unknown status code>" : std::string(phrase));
}

ProgressPayload compute_progress(std::uint64_t downloaded, std::uint64_t total, std::uint64_t since_last,
                                 std::chrono::nanoseconds elapsed) {
  constexpr double kMaxU32 = std::numeric_limits<std::uint32_t>::max();
  // Elapsed time is floored at 1 ms, so a zero or negative interval cannot divide by zero.
  const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 0.001);
  const double speed = static_cast<double>(since_last) / seconds;
  // Example: 2 MiB since the last report in 0.5 s gives 4 MiB/s, so speed_mbps is 4.
  ProgressPayload p{.downloaded = downloaded, .total = total, .speed_mbps = speed / kBytesPerMegabyte};
  if (total > 0) {
    const double percent = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
    // Percent is truncated and capped at 100, so a server that sends more than it stated still
    // shows 100.
    p.percent = static_cast<std::uint32_t>(std::min(std::min(std::trunc(percent), kMaxU32), 100.0));
  }
  // The ETA is left unset when the total is unknown (0), because downloaded < 0 never holds.
  // Example: 50 MiB left at 4 MiB/s gives 12 seconds after truncation.
  if (speed > 0 && downloaded < total) {
    const double eta = static_cast<double>(total - downloaded) / speed;
    p.eta_seconds = static_cast<std::uint32_t>(std::min(std::trunc(eta), kMaxU32));
  }
  return p;
}

std::chrono::milliseconds report_interval(std::uint64_t downloaded, std::uint64_t total) {
  using namespace std::chrono_literals;
  // The multiplication is done in 128 bits, so total * 99 cannot overflow. Example: a total of
  // 1,000 gives a threshold of 990, and 991 bytes switches to 50 ms.
  const auto threshold = static_cast<unsigned __int128>(total) * 99 / 100;
  return total > 0 && downloaded > threshold ? 50ms : 200ms;
}

}  // namespace korvel
