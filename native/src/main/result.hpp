#pragma once

#include <expected>
#include <string>

namespace korvel {

// A value or the user-facing message of why there is none.
template <class T>
using Result = std::expected<T, std::string>;

using Unexpected = std::unexpected<std::string>;

inline Unexpected fail(std::string message) { return Unexpected(std::move(message)); }

}  // namespace korvel
