#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "main/app_handle.hpp"
#include "main/result.hpp"

namespace korvel {

inline constexpr std::string_view kInstallerFileName = "korvel-setup.exe";

struct InstallerRunOptions {
  // Waits between attempts; empty = sleep on the runner's thread.
  std::function<void(std::chrono::milliseconds)> pause;
};

// Checks that korvel-setup.exe exists in the temporary directory ("安装文件不存在"
// otherwise, with no event) and hands the installer runner to a background
// thread of `app`; returns without waiting for it. The runner reports through
// "install-state".
[[nodiscard]] Result<void> launch_installer(AppHandle& app, const InstallerRunOptions& options = {});

// Runs `installer` with the single argument /S up to three times until it
// exits with 0, emitting "retrying", then "complete" or "error". Blocking.
void run_installer(AppHandle& app, const std::filesystem::path& installer,
                   const InstallerRunOptions& options = {});

}  // namespace korvel
