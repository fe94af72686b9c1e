// The per-user registry on POSIX systems: a JSON file
// $XDG_CONFIG_HOME/korvel/registry.json (else ~/.config/korvel/registry.json)
// mapping key paths to their values, e.g.
//   {"Software\\korvel\\korvel": {
//      "":        {"type": "REG_SZ", "data": "/opt/korvel"},
//      "Version": {"type": "REG_MULTI_SZ", "data": ["1.0", "2.0"]}}}
// Strings are stored the way Windows programs write them: UTF-16LE with a
// terminating NUL (multi-strings: each string NUL-terminated, then one more
// NUL). "hex" instead of "data" gives the raw bytes of any type.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/json.hpp"
#include "platform/environment.hpp"
#include "platform/user_registry.hpp"

namespace korvel::platform {
namespace {

// XDG_CONFIG_HOME is used only when set and non-empty; otherwise HOME/.config is used. With
// neither there is no store path, and every read yields nullopt.
std::optional<std::filesystem::path> store_path() {
  auto base = env_var("XDG_CONFIG_HOME");
  if (base && !base->empty()) return std::filesystem::path(*base) / "korvel" / "registry.json";
  auto home = env_var("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".config" / "korvel" / "registry.json";
}

// An unknown name yields nullopt, which makes read_user_registry_value treat the whole entry as
// missing.
std::optional<RegistryType> parse_type(const std::string& name) {
  if (name == "REG_SZ") return RegistryType::kString;
  if (name == "REG_EXPAND_SZ") return RegistryType::kExpandString;
  if (name == "REG_MULTI_SZ") return RegistryType::kMultiString;
  if (name == "REG_BINARY") return RegistryType::kBinary;
  if (name == "REG_DWORD") return RegistryType::kDword;
  if (name == "REG_QWORD") return RegistryType::kQword;
  if (name == "REG_NONE") return RegistryType::kNone;
  return std::nullopt;
}

// Takes the sequence length from the lead byte and the low six bits of each following byte. Code
// points from 0x10000 become a surrogate pair, so U+1F600 is written as D83D DE00, each unit low
// byte first.
void append_utf16le(std::string& out, const std::string& utf8) {
  // The store is written by people and tests; std::u16string conversion of
  // valid UTF-8 is all it needs.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b0;
    int len = 1;
    if (b0 >= 0xF0) {
      cp = b0 & 0x07;
      len = 4;
    } else if (b0 >= 0xE0) {
      cp = b0 & 0x0F;
      len = 3;
    } else if (b0 >= 0xC0) {
      cp = b0 & 0x1F;
      len = 2;
    }
    // i + k < size stops inside a truncated last sequence; i still advances by the full length,
    // which ends the outer loop.
    for (int k = 1; k < len && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    auto put = [&out](char32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>((u >> 8) & 0xFF);
    };
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
}

// Two characters make each byte, parsed base 16 by std::stoi. An odd length or a pair stoi rejects
// gives nullopt, and an empty string gives empty data.
std::optional<std::string> hex_bytes(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    try {
      out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    } catch (...) {
      return std::nullopt;
    }
  }
  return out;
}

// Only these pairings of type and JSON shape encode; any other, such as a number for REG_SZ or a
// string for REG_DWORD, gives nullopt.
std::optional<std::string> encode_data(RegistryType type, const Json& data) {
  std::string out;
  if (data.is_string() && (type == RegistryType::kString || type == RegistryType::kExpandString)) {
    append_utf16le(out, data.get<std::string>());
    // Two zero bytes are the UTF-16 NUL terminator that decode_registry_string strips again.
    out.append(2, '\0');
  } else if (data.is_array() && type == RegistryType::kMultiString) {
    for (const Json& item : data) {
      if (!item.is_string()) return std::nullopt;
      append_utf16le(out, item.get<std::string>());
      out.append(2, '\0');
    }
    // The extra NUL ends the list, so ["1.0"] becomes 1.0 NUL NUL in UTF-16LE, and an empty array
    // is a single NUL.
    out.append(2, '\0');
  } else if (data.is_number_unsigned() && (type == RegistryType::kDword || type == RegistryType::kQword)) {
    const std::uint64_t n = data.get<std::uint64_t>();
    const int width = type == RegistryType::kDword ? 4 : 8;
    // The value is written little-endian: 258 as REG_DWORD becomes 02 01 00 00. A DWORD keeps only
    // the low four bytes of the number.
    for (int k = 0; k < width; ++k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
  } else if (data.is_string() && type == RegistryType::kBinary) {
    return hex_bytes(data.get<std::string>());
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<RegistryValue> read_user_registry_value(std::string_view subkey, std::string_view name) {
  const auto path = store_path();
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions turns malformed JSON into a discarded value, which the is_object
  // check rejects.
  const Json store = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!store.is_object()) return std::nullopt;
  const auto key = store.find(subkey);
  if (key == store.end() || !key->is_object()) return std::nullopt;
  const auto entry = key->find(name);
  if (entry == key->end() || !entry->is_object()) return std::nullopt;
  const auto type_name = entry->find("type");
  if (type_name == entry->end() || !type_name->is_string()) return std::nullopt;
  const auto type = parse_type(type_name->get<std::string>());
  if (!type) return std::nullopt;
  std::optional<std::string> data;
  // "hex" wins over "data" only when it is a string; a non-string "hex" falls through to "data".
  if (const auto hex = entry->find("hex"); hex != entry->end() && hex->is_string()) {
    data = hex_bytes(hex->get<std::string>());
  } else if (const auto value = entry->find("data"); value != entry->end()) {
    data = encode_data(*type, *value);
  }
  // An entry with neither usable field, or whose data fails to encode, reads as missing.
  if (!data) return std::nullopt;
  return RegistryValue{*type, std::move(*data)};
}

}  // namespace korvel::platform
