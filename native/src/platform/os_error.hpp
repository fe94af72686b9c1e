#pragma once

#include <string>

namespace korvel::platform {

// The OS's description of `code`, written as "<description> (os error <code>)".
[[nodiscard]] std::string os_error_text(int code);

// os_error_text() of the calling thread's last OS error (errno on POSIX,
// GetLastError() on Windows). Call it on the line after the failing call.
[[nodiscard]] std::string last_os_error_text();

// The last OS error code of the calling thread.
[[nodiscard]] int last_os_error();

}  // namespace korvel::platform
