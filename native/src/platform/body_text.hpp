#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform {

// The `charset` parameter of a Content-Type value (name case-insensitive,
// value unquoted and trimmed, as sent), or nullopt when there is none.
[[nodiscard]] std::optional<std::string> charset_parameter(std::string_view content_type);

// `body` decoded to UTF-8. A byte-order mark (UTF-8, UTF-16LE, UTF-16BE) at its
// start decides the encoding and is dropped; otherwise the charset of
// `content_type` does: UTF-8, UTF-16LE/BE ("utf-16" alone meaning LE),
// windows-1252 with the ISO-8859-1 and ASCII labels, GBK/GB2312/GB18030, Big5,
// Shift_JIS and EUC-KR with their usual aliases. A missing or unknown charset
// means UTF-8. Malformed sequences become U+FFFD. Pure; never fails.
[[nodiscard]] std::string decode_body_text(std::string_view body, std::string_view content_type);

// `bytes` in the multi-byte legacy encoding `encoding` (a name the platform's
// converter knows, e.g. "GB18030") as UTF-8, with malformed sequences as
// U+FFFD; nullopt when the platform cannot convert from that encoding.
// Implemented per platform.
[[nodiscard]] std::optional<std::string> decode_legacy_encoding(std::string_view bytes, const char* encoding);

}  // namespace korvel::platform
