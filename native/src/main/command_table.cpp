/*
 * Maps each command name the page may call to its handler, its execution mode and its argument
 * keys. Handlers adapt the install, release and download functions to Result<Json>: a success with
 * no value becomes JSON null, and failures keep their message. The dispatcher fills
 * CommandCall::args in key order.
 */
#include "main/command_table.hpp"

#include <array>

#include "download/download_job.hpp"
#include "install/install_dir.hpp"
#include "install/installer_run.hpp"
#include "install/launch_app.hpp"
#include "install/license_text.hpp"
#include "install/temp_cleanup.hpp"
#include "platform/files.hpp"
#include "release/download_config.hpp"
#include "release/manifest.hpp"

namespace korvel {
namespace {

// Key order sets the argument positions: download_installer_cmd reads url as args[0] and
// expectedHash as args[1].
constexpr std::array<std::string_view, 0> kNoArgs{};
constexpr std::array<std::string_view, 2> kDownloadArgs{"url", "expectedHash"};
constexpr std::array<std::string_view, 1> kInstallArgs{"installDir"};

// Turns success into null and keeps the error text on failure.
Result<Json> void_result(Result<void> r) {
  if (!r) return Unexpected(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> check_installed_version_cmd(const CommandCall&) {
  auto version = installed_version();
  // When no version is installed the page gets null, not a rejection.
  return version ? Json(*version) : Json(nullptr);
}

Result<Json> get_install_dir_cmd(const CommandCall&) { return Json(resolve_install_dir()); }

Result<Json> get_download_config_cmd(const CommandCall& call) {
  // Uses the release origin from the host's settings, so the command-line --release-origin applies
  // here too.
  return read_download_config_for(call.settings.release_origin).to_json();
}

Result<Json> fetch_manifest_cmd(const CommandCall& call) {
  ManifestOptions options;
  options.release_origin = call.settings.release_origin;
  options.ca_file = call.settings.ca_file;
  auto info = fetch_manifest(options);
  // When fetch_manifest yields nothing, the page gets null rather than a rejection.
  return info ? info->to_json() : Json(nullptr);
}

Result<Json> read_license_cmd(const CommandCall& call) {
  // The command-line host has no resource directory, so there the licence comes from beside the
  // executable or from the built-in text.
  auto text = read_license(call.app.resource_dir());
  if (!text) return Unexpected(std::move(text.error()));
  return Json(std::move(*text));
}

Result<Json> download_installer_cmd(const CommandCall& call) {
  DownloadOptions options;
  options.release_origin = call.settings.release_origin;
  options.ca_file = call.settings.ca_file;
  // Either argument may be nullopt when the page left it out or sent null.
  return void_result(download_installer(call.app, call.args[0], call.args[1], options));
}

// The installation directory is accepted from the page but the installer is
// started without it.
Result<Json> launch_installer_cmd(const CommandCall& call) { return void_result(launch_installer(call.app)); }

Result<Json> launch_app_cmd(const CommandCall&) { return void_result(launch_app()); }

// Failures are ignored, so this always answers null.
Result<Json> cleanup_temp_files_cmd(const CommandCall&) {
  cleanup_temp_files(platform::temp_dir());
  return Json(nullptr);
}

// Window operations discard their failures, so these three handlers always answer null.
Result<Json> minimize_window_cmd(const CommandCall& call) {
  call.app.minimize_window();
  return Json(nullptr);
}

Result<Json> close_window_cmd(const CommandCall& call) {
  call.app.close_window();
  return Json(nullptr);
}

Result<Json> start_dragging_cmd(const CommandCall& call) {
  call.app.start_dragging();
  return Json(nullptr);
}

constexpr auto kSync = Execution::kSync;
constexpr auto kAsync = Execution::kAsync;

// Async entries run on a background thread of the host and reply from there; sync entries answer
// before invoke returns. The array size must equal the twelve entries listed.
const std::array<CommandEntry, 12> kCommands{{
    {"check_installed_version", kSync, kNoArgs, &check_installed_version_cmd},
    {"get_install_dir", kSync, kNoArgs, &get_install_dir_cmd},
    {"get_download_config", kSync, kNoArgs, &get_download_config_cmd},
    {"fetch_manifest", kAsync, kNoArgs, &fetch_manifest_cmd},
    {"read_license", kAsync, kNoArgs, &read_license_cmd},
    {"download_installer", kAsync, kDownloadArgs, &download_installer_cmd},
    {"launch_installer", kAsync, kInstallArgs, &launch_installer_cmd},
    {"launch_app", kSync, kNoArgs, &launch_app_cmd},
    {"cleanup_temp_files", kAsync, kNoArgs, &cleanup_temp_files_cmd},
    {"minimize_window", kSync, kNoArgs, &minimize_window_cmd},
    {"close_window", kSync, kNoArgs, &close_window_cmd},
    {"start_dragging", kSync, kNoArgs, &start_dragging_cmd},
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

// Scans the table in order, comparing names exactly and case-sensitively.
const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace korvel
