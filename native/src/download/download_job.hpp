#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "main/app_handle.hpp"
#include "main/result.hpp"

namespace korvel {

struct DownloadOptions {
  std::optional<std::filesystem::path> ca_file;  // extra trust anchor
  std::chrono::milliseconds connect_timeout{8000};
  std::chrono::milliseconds total_timeout{1'200'000};
};

// Downloads the installer package into the temporary directory (resuming a
// partial file of the same package), verifies it and leaves it as
// korvel-setup.exe, emitting "download-state" and "download-progress" on `app`.
// `url` and `expected_hash` fall back to the built-in configuration. Fails with
// the user-facing message. Blocking; call from a worker thread.
[[nodiscard]] Result<void> download_installer(AppHandle& app, std::optional<std::string> url,
                                              std::optional<std::string> expected_hash,
                                              const DownloadOptions& options = {});

}  // namespace korvel
