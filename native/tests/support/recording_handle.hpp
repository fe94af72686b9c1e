#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/app_handle.hpp"
#include "main/background_work.hpp"

namespace korvel::testing {

struct RecordedEvent {
  std::string name;
  Json payload;
};

// An AppHandle that records what commands do to the host. Its destructor waits
// for the background work started through it.
class RecordingHandle final : public AppHandle {
 public:
  explicit RecordingHandle(std::optional<std::filesystem::path> resource_dir = std::nullopt)
      : resource_dir_(std::move(resource_dir)) {}
  ~RecordingHandle() override { work_.wait_idle(); }

  void emit(std::string_view event, const Json& payload) noexcept override;
  std::optional<std::filesystem::path> resource_dir() const override { return resource_dir_; }
  void spawn_background(std::function<void()> work) override { work_.spawn(std::move(work)); }
  void minimize_window() noexcept override { record_window_op("minimize"); }
  void close_window() noexcept override { record_window_op("close"); }
  void start_dragging() noexcept override { record_window_op("drag"); }

  // A copy of the events so far, in emission order.
  std::vector<RecordedEvent> events() const;
  // The events named `name`, in emission order.
  std::vector<Json> payloads(std::string_view name) const;
  // Waits (up to `timeout`) until `done` holds for the events; returns whether it did.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  void wait_idle() { work_.wait_idle(); }
  std::vector<std::string> window_ops() const;

 private:
  void record_window_op(std::string op) noexcept;

  std::optional<std::filesystem::path> resource_dir_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> window_ops_;
  BackgroundWork work_;
};

}  // namespace korvel::testing
