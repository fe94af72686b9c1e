#pragma once

#include <string>
#include <string_view>

namespace korvel::platform {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 with every malformed sequence replaced by U+FFFD (one
// replacement per maximal ill-formed subpart).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16_to_utf8(std::u16string_view units);

// Appends the UTF-8 form of `code_point` (which must be a scalar value).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace korvel::platform
