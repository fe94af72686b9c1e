#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/json.hpp"

namespace korvel {

// Where the installer comes from when the release server names nothing.
struct DownloadConfig {
  std::string url;
  std::string hash;
  std::string version;

  // Keys in the order url, hash, version.
  [[nodiscard]] Json to_json() const;
};

// The configuration document compiled into the program (UTF-8 with a
// byte-order mark, a compact object, CRLF).
[[nodiscard]] std::string_view builtin_download_config_document();

// The record a configuration `document` describes: a leading byte-order mark
// is skipped, whitespace around the one JSON object is allowed, and url,
// version and hash must be strings. Any other document yields the fallback
// record (built-in address, empty hash, version 0.2.0). Never fails.
[[nodiscard]] DownloadConfig read_download_config(std::string_view document);

// read_download_config() of the built-in document; a fresh record per call.
[[nodiscard]] DownloadConfig read_download_config();

// The built-in configuration for a host that talks to `release_origin`
// instead of the origin the program was built for (the command-line driver's
// --release-origin): a url on the built-in origin moves to `release_origin`.
[[nodiscard]] DownloadConfig read_download_config_for(std::string_view release_origin);

}  // namespace korvel
