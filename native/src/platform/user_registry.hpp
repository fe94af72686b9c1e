#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform {

// Value types of the per-user registry, with their Windows numbers.
enum class RegistryType : std::uint32_t {
  kNone = 0,
  kString = 1,        // REG_SZ
  kExpandString = 2,  // REG_EXPAND_SZ
  kBinary = 3,        // REG_BINARY
  kDword = 4,         // REG_DWORD
  kMultiString = 7,   // REG_MULTI_SZ
  kQword = 11,        // REG_QWORD
};

// A value as the registry stores it: its type and raw data bytes.
struct RegistryValue {
  RegistryType type = RegistryType::kNone;
  std::string data;
};

// Value `name` ("" for the default value) of the current user's key `subkey`
// (backslash-separated, e.g. "Software\\korvel\\korvel"). nullopt when the key
// or the value does not exist or cannot be read. Read-only; any thread.
[[nodiscard]] std::optional<RegistryValue> read_user_registry_value(std::string_view subkey,
                                                                    std::string_view name);

// The text of a string value: data decoded as UTF-16LE (unpaired surrogates
// become U+FFFD, an odd last byte is ignored), all trailing NULs removed, and
// for multi-strings every remaining NUL turned into a line feed. nullopt for
// any type other than the three string types. Expand-strings are not expanded.
[[nodiscard]] std::optional<std::string> decode_registry_string(const RegistryValue& value);

// read_user_registry_value() followed by decode_registry_string().
[[nodiscard]] std::optional<std::string> read_user_registry_string(std::string_view subkey,
                                                                   std::string_view name);

}  // namespace korvel::platform
