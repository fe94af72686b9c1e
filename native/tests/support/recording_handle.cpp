/*
 * Records events and window operations under one mutex. emit also notifies a condition variable,
 * so wait_for can block until a predicate over the event list holds. Every accessor returns a copy
 * taken under the lock.
 */
#include "support/recording_handle.hpp"

namespace korvel::testing {

void RecordingHandle::emit(std::string_view event, const Json& payload) noexcept {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), payload});
  changed_.notify_all();
}

std::vector<RecordedEvent> RecordingHandle::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<Json> RecordingHandle::payloads(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e.payload);
  }
  return out;
}

bool RecordingHandle::wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // done runs under the lock, first at once and then after each emit, so it must not call back
  // into this object. Window operations do not notify, so they never wake a waiter.
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

std::vector<std::string> RecordingHandle::window_ops() const {
  std::lock_guard lock(mutex_);
  return window_ops_;
}

void RecordingHandle::record_window_op(std::string op) noexcept {
  std::lock_guard lock(mutex_);
  window_ops_.push_back(std::move(op));
}

}  // namespace korvel::testing
