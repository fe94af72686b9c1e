#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace korvel {

// Starts detached threads and counts the ones still running, so that a host
// can wait until all background work it started has ended.
class BackgroundWork {
 public:
  // Starts `work` on a new detached thread. The object must outlive the thread;
  // hosts keep it for the life of the process. Throws std::system_error when
  // no thread can be created.
  void spawn(std::function<void()> work);

  // Blocks until no thread started by spawn() is running.
  void wait_idle();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace korvel
