/*
 * Decodes an HTTP response body into UTF-8 text and picks the encoding the way a browser would: a
 * byte order mark wins, then the charset parameter of the Content-Type, then UTF-8. Charset labels
 * are matched after trimming and lowercasing against a fixed table. Each label maps to UTF-8,
 * UTF-16 in either byte order, windows-1252 decoded here, or a legacy multibyte encoding passed to
 * decode_legacy_encoding with a converter name. A label missing from the table, or a legacy
 * conversion that fails, falls back to lossy UTF-8, so some text is returned for any input.
 */
#include "platform/body_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "platform/text.hpp"

namespace korvel::platform {
namespace {

// Only kLegacy labels carry a converter name; the other encodings are decoded by code in this file
// or by utf8_lossy.
enum class Encoding { kUtf8, kUtf16Le, kUtf16Be, kWindows1252, kLegacy };

struct Label {
  std::string_view name;
  Encoding encoding;
  const char* converter_name = nullptr;  // for kLegacy
};

// Labels as browsers read them; ISO-8859-1 and ASCII decode as windows-1252,
// and GBK as its superset GB18030.
constexpr Label kLabels[] = {
    {"utf-8", Encoding::kUtf8},
    {"utf8", Encoding::kUtf8},
    {"unicode-1-1-utf-8", Encoding::kUtf8},
    {"utf-16le", Encoding::kUtf16Le},
    {"utf-16", Encoding::kUtf16Le},
    {"unicode", Encoding::kUtf16Le},
    {"ucs-2", Encoding::kUtf16Le},
    {"utf-16be", Encoding::kUtf16Be},
    {"unicodefffe", Encoding::kUtf16Be},
    {"windows-1252", Encoding::kWindows1252},
    {"cp1252", Encoding::kWindows1252},
    {"x-cp1252", Encoding::kWindows1252},
    {"iso-8859-1", Encoding::kWindows1252},
    {"iso8859-1", Encoding::kWindows1252},
    {"iso88591", Encoding::kWindows1252},
    {"iso_8859-1", Encoding::kWindows1252},
    {"iso_8859-1:1987", Encoding::kWindows1252},
    {"iso-ir-100", Encoding::kWindows1252},
    {"latin1", Encoding::kWindows1252},
    {"l1", Encoding::kWindows1252},
    {"csisolatin1", Encoding::kWindows1252},
    {"ibm819", Encoding::kWindows1252},
    {"cp819", Encoding::kWindows1252},
    {"us-ascii", Encoding::kWindows1252},
    {"ascii", Encoding::kWindows1252},
    {"ansi_x3.4-1968", Encoding::kWindows1252},
    {"gbk", Encoding::kLegacy, "GB18030"},
    {"x-gbk", Encoding::kLegacy, "GB18030"},
    {"gb2312", Encoding::kLegacy, "GB18030"},
    {"gb_2312", Encoding::kLegacy, "GB18030"},
    {"gb_2312-80", Encoding::kLegacy, "GB18030"},
    {"csgb2312", Encoding::kLegacy, "GB18030"},
    {"chinese", Encoding::kLegacy, "GB18030"},
    {"iso-ir-58", Encoding::kLegacy, "GB18030"},
    {"csiso58gb231280", Encoding::kLegacy, "GB18030"},
    {"cp936", Encoding::kLegacy, "GB18030"},
    {"gb18030", Encoding::kLegacy, "GB18030"},
    {"big5", Encoding::kLegacy, "BIG5-HKSCS"},
    {"big5-hkscs", Encoding::kLegacy, "BIG5-HKSCS"},
    {"cn-big5", Encoding::kLegacy, "BIG5-HKSCS"},
    {"csbig5", Encoding::kLegacy, "BIG5-HKSCS"},
    {"x-x-big5", Encoding::kLegacy, "BIG5-HKSCS"},
    {"shift_jis", Encoding::kLegacy, "CP932"},
    {"shift-jis", Encoding::kLegacy, "CP932"},
    {"sjis", Encoding::kLegacy, "CP932"},
    {"x-sjis", Encoding::kLegacy, "CP932"},
    {"ms_kanji", Encoding::kLegacy, "CP932"},
    {"csshiftjis", Encoding::kLegacy, "CP932"},
    {"windows-31j", Encoding::kLegacy, "CP932"},
    {"ms932", Encoding::kLegacy, "CP932"},
    {"euc-kr", Encoding::kLegacy, "CP949"},
    {"cseuckr", Encoding::kLegacy, "CP949"},
    {"ks_c_5601-1987", Encoding::kLegacy, "CP949"},
    {"windows-949", Encoding::kLegacy, "CP949"},
};

// Code points of windows-1252 bytes 0x80..0x9F; the five it leaves undefined
// map to the C1 controls of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Trims only spaces and tabs, and an all-blank string becomes empty.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string lower_trimmed(std::string_view s) {
  std::string out(trimmed(s));
  // Bytes go through unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

const Label* find_label(std::string_view charset) {
  const std::string key = lower_trimmed(charset);
  // Searches on the projected name field; e.g. " UTF-8 " becomes "utf-8" and matches the first
  // entry.
  const auto it = std::ranges::find(kLabels, std::string_view(key), &Label::name);
  return it != std::end(kLabels) ? it : nullptr;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Reads two bytes per unit and stops before a lone last byte; big-endian reads 0x00 0x41 as unit
  // 0x0041, while little-endian reads the same pair as 0x4100.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<std::uint8_t>(bytes[i]);
    const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a));
  }
  std::string out = utf16_to_utf8(units);
  if (bytes.size() % 2 != 0) append_utf8(out, 0xFFFD);  // a lone trailing byte
  return out;
}

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    // Bytes below 0x80, and from 0xA0 up, equal their code points; only 0x80..0x9F go through the
    // table, e.g. byte 0x85 reads entry 5.
    append_utf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

std::string decode_as(std::string_view bytes, const Label& label) {
  switch (label.encoding) {
    case Encoding::kUtf16Le:
      return decode_utf16(bytes, false);
    case Encoding::kUtf16Be:
      return decode_utf16(bytes, true);
    case Encoding::kWindows1252:
      return decode_windows_1252(bytes);
    case Encoding::kLegacy:
      // A failed legacy conversion breaks out to the UTF-8 fallback below rather than returning
      // empty text.
      if (auto text = decode_legacy_encoding(bytes, label.converter_name)) return std::move(*text);
      break;
    case Encoding::kUtf8:
      break;
  }
  // UTF-8, and every fallback, ends here, where invalid sequences are handled by utf8_lossy rather
  // than rejected.
  return utf8_lossy(bytes);
}

}  // namespace

std::optional<std::string> charset_parameter(std::string_view content_type) {
  // Parameters follow the media type, each after a ';'.
  for (auto pos = content_type.find(';'); pos != std::string_view::npos;) {
    const auto next = content_type.find(';', pos + 1);
    // When no further ';' follows, next is npos, so the length overflows to a huge value and
    // substr takes the rest of the string.
    const std::string_view parameter = content_type.substr(pos + 1, next - pos - 1);
    pos = next;
    const auto equals = parameter.find('=');
    // Parameters without '=' or with any other name are skipped, and the first charset parameter
    // found wins.
    if (equals == std::string_view::npos || lower_trimmed(parameter.substr(0, equals)) != "charset") continue;
    std::string_view value = trimmed(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // The value keeps its case; find_label lowercases it when matching.
    return std::string(value);
  }
  return std::nullopt;
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
  static constexpr Label kUtf8{"utf-8", Encoding::kUtf8};
  static constexpr Label kUtf16Le{"utf-16le", Encoding::kUtf16Le};
  static constexpr Label kUtf16Be{"utf-16be", Encoding::kUtf16Be};
  // A byte order mark overrides any charset parameter and is removed before decoding.
  if (body.starts_with("\xEF\xBB\xBF")) return decode_as(body.substr(3), kUtf8);
  if (body.starts_with("\xFE\xFF")) return decode_as(body.substr(2), kUtf16Be);
  if (body.starts_with("\xFF\xFE")) return decode_as(body.substr(2), kUtf16Le);
  const auto charset = charset_parameter(content_type);
  const Label* label = charset ? find_label(*charset) : nullptr;
  // No charset parameter, or one not in the table, means UTF-8.
  return decode_as(body, label ? *label : kUtf8);
}

}  // namespace korvel::platform
