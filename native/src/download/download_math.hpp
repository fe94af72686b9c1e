#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/payloads.hpp"

namespace korvel {

inline constexpr std::uint64_t kBytesPerMegabyte = 1'048'576;

// The 16-character tag that ties a partial download to its package: the first
// 16 characters of the expected digest in lower case, or, without one, the
// first 8 bytes of SHA-256(url) in lower-case hex. Characters other than ASCII
// letters and digits become '_' so that the tag can never change the path.
[[nodiscard]] std::string file_tag(const std::optional<std::string>& expected_hash, std::string_view url);

// "korvel-setup-<tag>.exe.tmp".
[[nodiscard]] std::string temp_file_name(std::string_view tag);

// `url` with the cache-defeating time parameter: "?t=" or, when `url` already
// has a '?', "&t=", then `unix_seconds` (0 when negative).
[[nodiscard]] std::string with_time_parameter(std::string_view url, std::int64_t unix_seconds);

// A header value read as an unsigned decimal: an optional '+', then digits
// only. nullopt for anything else (spaces, '*', signs, overflow, bytes
// outside visible ASCII).
[[nodiscard]] std::optional<std::uint64_t> parse_decimal(std::string_view value);

// The package size a Content-Range value states: the text after its last '/'
// (the whole value without one) as parse_decimal(), else 0 (also when the
// value holds anything but visible ASCII, space and tab).
[[nodiscard]] std::uint64_t content_range_total(std::string_view value);

// At most the first `max_bytes` of UTF-8 `text`, ending before a character
// that would be split.
[[nodiscard]] std::string utf8_prefix(std::string_view text, std::size_t max_bytes);

// "<code> <reason phrase>", or "<code> <unknown status code>".
[[nodiscard]] std::string status_line_text(int status);

// The progress payload after `downloaded` of `total` bytes, `since_last`
// bytes of them in the `elapsed` since the previous report.
[[nodiscard]] ProgressPayload compute_progress(std::uint64_t downloaded, std::uint64_t total,
                                               std::uint64_t since_last, std::chrono::nanoseconds elapsed);

// How long to wait between progress events: 50 ms once more than 99 % of a
// known total is on disk, otherwise 200 ms.
[[nodiscard]] std::chrono::milliseconds report_interval(std::uint64_t downloaded, std::uint64_t total);

}  // namespace korvel
