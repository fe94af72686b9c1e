/*
 * Launches the downloaded installer and retries it. launch_installer checks that the file exists
 * in the temporary directory and hands run_installer to a background thread of the app.
 * run_installer makes up to three attempts. Each attempt marks the file executable, runs it with
 * /S and waits for it to exit. A zero exit emits "complete". A failure before the last attempt
 * emits "retrying" and pauses 3 seconds, and a failure on the third emits "error".
 */
#include "install/installer_run.hpp"

#include <array>
#include <string>
#include <thread>

#include "main/payloads.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace korvel {
namespace {

constexpr int kMaxAttempts = 3;
constexpr std::chrono::milliseconds kRetryPause{3000};

// Assembled as a generic object: its keys come out in alphabetical order.
void emit_install_state(AppHandle& app, std::string_view status, const std::string& message) {
  Json payload = Json::object();
  payload["message"] = message;
  payload["status"] = status;
  app.emit(kInstallStateEvent, payload);
}

// The outcome of one attempt as the user reads it, or nullopt on success.
std::optional<std::string> failed_attempt_message(const Result<std::int32_t>& outcome, int attempt) {
  // Example: exit code 5 on attempt 1 gives the "第2次重试" message; on attempt 3 it gives the final
  // message that tells the user to retry by hand.
  const bool last = attempt == kMaxAttempts;
  const std::string next = std::to_string(attempt + 1);
  // A failure to start or wait, as opposed to a non-zero exit code, gets its own wording.
  if (!outcome) {
    return last ? "安装程序异常终止: " + outcome.error() + "。请点击重试按钮手动重试。"
                : "安装异常，第" + next + "次重试...";
  }
  if (*outcome == 0) return std::nullopt;
  const std::string code = std::to_string(*outcome);
  return last ? "安装失败(退出码:" + code + ")，已重试" + std::to_string(kMaxAttempts) +
                    "次。请点击重试按钮手动重试。"
              : "安装失败(退出码:" + code + ")，第" + next + "次重试...";
}

Result<std::int32_t> run_attempt(const std::filesystem::path& installer) {
  // Built once and reused by every attempt.
  static const std::array<std::string, 1> kArgs{"/S"};
  // Downloads do not carry the executable bit; the file was verified before.
  if (auto made = platform::make_executable(installer); !made) return Unexpected(made.error());
  return platform::run_and_wait(installer, kArgs);
}

}  // namespace

void run_installer(AppHandle& app, const std::filesystem::path& installer,
                   const InstallerRunOptions& options) {
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const auto outcome = run_attempt(installer);
    const auto failure = failed_attempt_message(outcome, attempt);
    if (!failure) {
      emit_install_state(app, "complete", "安装完成");
      return;
    }
    if (attempt == kMaxAttempts) {
      emit_install_state(app, "error", *failure);
      return;
    }
    emit_install_state(app, "retrying", *failure);
    if (options.pause) {
      options.pause(kRetryPause);
    } else {
      std::this_thread::sleep_for(kRetryPause);
    }
  }
}

Result<void> launch_installer(AppHandle& app, const InstallerRunOptions& options) {
  const std::filesystem::path installer = platform::temp_dir() / kInstallerFileName;
  if (!platform::entry_exists(installer)) return fail("安装文件不存在");
  try {
    // The path and options are copied into the task because it outlives this call; `app` is
    // captured by reference and must outlive the runner.
    app.spawn_background([&app, installer, options] { run_installer(app, installer, options); });
  } catch (const std::exception& e) {
    return fail(std::string("安装程序异常终止: ") + e.what());
  }
  return {};
}

}  // namespace korvel
