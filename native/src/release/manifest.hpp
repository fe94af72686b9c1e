#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/json.hpp"

namespace korvel {

// The Windows package of the latest release, as the release manifest names it.
struct ReleaseInfo {
  std::string url;
  std::string hash;
  std::string version;
  std::uint64_t size = 0;
  std::string notes;

  // Keys in the order url, hash, version, size, notes.
  [[nodiscard]] Json to_json() const;
};

struct ManifestOptions {
  std::string release_origin;                    // e.g. "https://releases.example"
  std::optional<std::filesystem::path> ca_file;  // extra trust anchor
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{10000};
  // Wall clock as seconds since the Unix epoch (may be negative).
  std::function<std::int64_t()> unix_seconds;  // empty = system clock
};

// The release described by manifest `text` (already decoded), or nullopt when
// the text names none. Pure.
[[nodiscard]] std::optional<ReleaseInfo> interpret_manifest(std::string_view text);

// Fetches <origin>/updates/manifest.json?t=<seconds> and interprets it.
// nullopt on every failure; never throws. Blocking; call from a worker thread.
[[nodiscard]] std::optional<ReleaseInfo> fetch_manifest(const ManifestOptions& options);

}  // namespace korvel
