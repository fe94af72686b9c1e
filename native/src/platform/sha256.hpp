#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "main/result.hpp"

namespace korvel::platform {

// SHA-256 of `data` as 64 lower-case hex digits.
[[nodiscard]] std::string sha256_hex(std::string_view data);

// SHA-256 of the file at `path`, read in blocks of 64 KiB, as 64 lower-case
// hex digits; the OS error text when it cannot be opened or read. Blocking.
[[nodiscard]] Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace korvel::platform
