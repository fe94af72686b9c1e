/*
 * Reads one environment variable with getenv and returns it only when its bytes form valid UTF-8.
 */
#include <cstdlib>
#include <string>

#include "platform/environment.hpp"
#include "platform/text.hpp"

namespace korvel::platform {

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace korvel::platform
