#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace korvel::platform {

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU variant returns a pointer that may or may not be `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

int last_os_error() { return errno; }

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace korvel::platform
