#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "main/result.hpp"

namespace korvel {

// The licence agreement compiled into the program, byte for byte.
[[nodiscard]] std::string_view builtin_license_text();

// The licence text: `license.txt` in `resource_dir` when one exists there,
// else `license.txt` beside `executable_dir`'s program, else the built-in
// copy. A file that exists but cannot be read, or is not valid UTF-8, fails
// with the error's description instead of falling back. Blocking.
[[nodiscard]] Result<std::string> read_license(const std::optional<std::filesystem::path>& resource_dir);

}  // namespace korvel
