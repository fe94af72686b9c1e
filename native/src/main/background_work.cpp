#include "main/background_work.hpp"

#include <thread>

namespace korvel {

void BackgroundWork::spawn(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  try {
    std::thread([this, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        // Work reports its own outcome; nothing may cross the thread boundary.
      }
      std::lock_guard lock(mutex_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  } catch (...) {
    std::lock_guard lock(mutex_);
    --running_;
    throw;
  }
}

void BackgroundWork::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace korvel
