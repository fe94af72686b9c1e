#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform {

// The value of environment variable `name` as UTF-8, or nullopt when it is
// unset or its value is not valid Unicode. An empty value is a value.
[[nodiscard]] std::optional<std::string> env_var(std::string_view name);

}  // namespace korvel::platform
