#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "main/json.hpp"

namespace korvel {

// What a command sees of the host that called it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Delivers `payload` to every listener of `event`. Callable from any thread;
  // never throws; a delivery that fails is dropped.
  virtual void emit(std::string_view event, const Json& payload) noexcept = 0;

  // The host's resource directory, if it has one.
  [[nodiscard]] virtual std::optional<std::filesystem::path> resource_dir() const = 0;

  // Runs `work` on a new background thread that the host may track (the
  // command-line driver waits for it before exiting). Callable from any thread.
  virtual void spawn_background(std::function<void()> work) = 0;

  // Window operations on the calling window. Failures are discarded.
  virtual void minimize_window() noexcept = 0;
  virtual void close_window() noexcept = 0;
  virtual void start_dragging() noexcept = 0;
};

}  // namespace korvel
