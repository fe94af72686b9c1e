/*
 * Looks up response headers by name, ignoring ASCII case, scanning from the newest so a repeated
 * header yields its last value.
 */
#include "platform/http_client.hpp"

#include <algorithm>
#include <cctype>

namespace korvel::platform {
namespace {

// Strings of different lengths never match.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (equals_ignoring_case(it->first, name)) return it->second;
  }
  return std::nullopt;
}

}  // namespace korvel::platform
