/*
 * Fetches and reads the release manifest. fetch_text requests <origin>/updates/manifest.json with
 * a seconds query and the caller's timeouts and CA file, keeps a 2xx body of at most
 * kMaxBodyBytes, and decodes it by its content type. interpret_manifest trims byte-order marks and
 * Unicode white space, parses the JSON, and copies latest.version and the platforms.windows entry
 * into a ReleaseInfo. fetch_manifest chains the two and turns any std::exception into nullopt.
 */
#include "release/manifest.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/body_text.hpp"
#include "platform/http_client.hpp"

namespace korvel {
namespace {

constexpr std::string_view kManifestPath = "/updates/manifest.json";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A manifest is a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

std::int64_t system_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Byte length of the Unicode white-space character at the start of `s`, or 0.
std::size_t leading_space(std::string_view s) {
  static constexpr std::array<std::string_view, 19> kMultiByte = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (s.empty()) return 0;
  // An ASCII space, and the bytes 0x09 to 0x0D, each count as one byte.
  if (s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r')) return 1;
  for (std::string_view space : kMultiByte) {
    if (s.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t trailing_space(std::string_view s) {
  // Tries suffixes of one, two and three bytes, the lengths of the listed forms, and accepts a
  // suffix only when it is wholly one white-space character.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (leading_space(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

// Marks are stripped before white space, so a mark that follows leading white space survives and
// interpret_manifest then rejects the text.
std::string_view trim_manifest_text(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

// The member `key` of `value` when `value` is an object that has it.
const Json* member(const Json* value, const char* key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto it = value->find(key);
  return it != value->end() ? &*it : nullptr;
}

std::string string_or_empty(const Json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Only a checksum of the form "sha256:<digest>" yields a hash, with the prefix removed; any other
// string or a missing member gives an empty hash.
std::string hash_of(const Json* checksum) {
  constexpr std::string_view kPrefix = "sha256:";
  const std::string text = string_or_empty(checksum);
  return text.starts_with(kPrefix) ? text.substr(kPrefix.size()) : std::string();
}

// A missing, negative or non-integer file_size becomes 0.
std::uint64_t size_of(const Json* file_size) {
  return file_size != nullptr && file_size->is_number_unsigned() ? file_size->get<std::uint64_t>() : 0;
}

std::optional<std::string> fetch_text(const ManifestOptions& options) {
  const std::int64_t seconds = options.unix_seconds ? options.unix_seconds() : system_unix_seconds();
  platform::HttpRequest request;
  request.url = options.release_origin + std::string(kManifestPath) +
                "?t=" + std::to_string(std::max<std::int64_t>(seconds, 0));
  request.connect_timeout = options.connect_timeout;
  request.total_timeout = options.total_timeout;
  request.ca_file = options.ca_file;

  std::string content_type;
  std::string body;
  platform::HttpHandlers handlers;
  handlers.on_head = [&](const platform::HttpResponseHead& head) {
    content_type = head.header("content-type").value_or("");
    return head.status >= 200 && head.status <= 299;
  };
  handlers.on_body = [&](std::string_view piece) {
    // Subtracting from the limit instead of adding to the size cannot overflow, because body never
    // exceeds kMaxBodyBytes. A piece that would pass the limit refuses the body.
    if (piece.size() > kMaxBodyBytes - body.size()) return false;
    body.append(piece);
    return true;
  };
  if (!platform::http_get(request, handlers)) return std::nullopt;
  return platform::decode_body_text(body, content_type);
}

}  // namespace

Json ReleaseInfo::to_json() const {
  Json j = Json::object();
  j["url"] = url;
  j["hash"] = hash;
  j["version"] = version;
  j["size"] = size;
  j["notes"] = notes;
  return j;
}

std::optional<ReleaseInfo> interpret_manifest(std::string_view text) {
  text = trim_manifest_text(text);
  // The parser would skip a mark of its own accord; one left after trimming
  // makes the text invalid.
  if (text.starts_with(kByteOrderMark)) return std::nullopt;
  const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return std::nullopt;

  const Json* latest = member(&root, "latest");
  const Json* version = member(latest, "version");
  // A missing latest, a non-string version or a missing windows entry each mean no release. Hash,
  // size and notes instead fall back to empty or zero.
  if (version == nullptr || !version->is_string()) return std::nullopt;
  const Json* windows = member(member(latest, "platforms"), "windows");
  if (windows == nullptr) return std::nullopt;

  ReleaseInfo info;
  info.url = string_or_empty(member(windows, "download_url"));
  // download_url must be a non-empty string; it is the only windows field that can reject the
  // manifest.
  if (info.url.empty()) return std::nullopt;
  info.hash = hash_of(member(windows, "checksum"));
  info.version = version->get<std::string>();
  info.size = size_of(member(windows, "file_size"));
  info.notes = string_or_empty(member(latest, "release_notes"));
  return info;
}

std::optional<ReleaseInfo> fetch_manifest(const ManifestOptions& options) {
  try {
    const auto text = fetch_text(options);
    return text ? interpret_manifest(*text) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;  // allocation failure: no release rather than a crash
  }
}

}  // namespace korvel
