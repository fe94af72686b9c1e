#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "korvel_build_config.hpp"
#include "main/app_handle.hpp"
#include "main/result.hpp"

namespace korvel {

inline constexpr std::string_view kFinalInstallerName = "korvel-setup.exe";

struct DownloadOptions {
  std::string release_origin{kReleaseOrigin};    // where the built-in address points
  std::optional<std::filesystem::path> ca_file;  // extra trust anchor
  std::chrono::milliseconds connect_timeout{8000};
  std::chrono::milliseconds total_timeout{1'200'000};

  // Seams for tests; empty members mean the real clock, sleep and rename.
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<std::int64_t()> unix_seconds;
  std::function<void(std::chrono::milliseconds)> pause;
  std::function<Result<void>(const std::filesystem::path&, const std::filesystem::path&)> rename_file;
};

// Downloads the installer package into the temporary directory (resuming a
// partial file of the same package), verifies it and leaves it as
// korvel-setup.exe, emitting "download-state" and "download-progress" on `app`.
// `url` falls back to the built-in address; `expected_hash` (when absent or
// empty) to the built-in digest. The job runs on a thread of its own; a fault
// that escapes it is reported as "下载异常: ..." after a "下载任务异常终止" error
// event. Only one job per temporary directory runs at a time: a second one is
// refused at once. Fails with the user-facing message. Blocking; call from a
// worker thread.
[[nodiscard]] Result<void> download_installer(AppHandle& app, std::optional<std::string> url,
                                              std::optional<std::string> expected_hash,
                                              const DownloadOptions& options = {});

}  // namespace korvel
