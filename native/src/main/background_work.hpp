#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {

// Starts threads for background work and, on request, waits until every one
// of them has ended, including threads started by that work meanwhile.
class BackgroundWork {
 public:
  BackgroundWork() = default;
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;
  // Detaches threads that nobody waited for: a host that ends the process
  // does not wait for its work.
  ~BackgroundWork();

  // Starts `work` on a new thread. Any thread may call it. Throws
  // std::system_error when no thread can be created.
  void spawn(std::function<void()> work);

  // Blocks until all threads started by spawn() have ended (joined, so their
  // thread-local state is gone too).
  void wait_idle();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace korvel
