/*
 * Turns raw registry value bytes into UTF-8 text. decode_registry_string accepts only the three
 * string types, rebuilds little-endian UTF-16 units, strips trailing NULs and, for multi-strings,
 * turns separators into line feeds. read_user_registry_string runs it after the store lookup.
 */
#include "platform/text.hpp"
#include "platform/user_registry.hpp"

namespace korvel::platform {

std::optional<std::string> decode_registry_string(const RegistryValue& value) {
  const bool multi = value.type == RegistryType::kMultiString;
  if (value.type != RegistryType::kString && value.type != RegistryType::kExpandString && !multi) {
    return std::nullopt;
  }
  std::u16string units;
  units.reserve(value.data.size() / 2);
  // Each pair of bytes forms one unit, low byte first; i + 1 < size stops before an odd final
  // byte, so 5 bytes give 2 units.
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                   (static_cast<unsigned char>(value.data[i + 1]) << 8));
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  // Trailing NULs are gone by now, so "a\0b\0\0" becomes "a\nb" with no trailing line feed.
  if (multi) {
    for (char16_t& u : units) {
      if (u == u'\0') u = u'\n';
    }
  }
  return utf16_to_utf8(units);
}

std::optional<std::string> read_user_registry_string(std::string_view subkey, std::string_view name) {
  const auto value = read_user_registry_value(subkey, name);
  if (!value) return std::nullopt;
  return decode_registry_string(*value);
}

}  // namespace korvel::platform
