#include "main/background_work.hpp"

#include <algorithm>

namespace korvel {

BackgroundWork::~BackgroundWork() {
  for (Worker& w : workers_) {
    if (w.thread.joinable()) w.thread.detach();
  }
}

void BackgroundWork::spawn(std::function<void()> work) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  // Threads that have ended are joined here, so that a long-lived host keeps
  // only the ones still running.
  std::erase_if(workers_, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
  // Room first: once the thread runs, nothing may fail before it is recorded.
  workers_.reserve(workers_.size() + 1);
  std::thread thread([work = std::move(work), done] {
    try {
      work();
    } catch (...) {
      // Work reports its own outcome; nothing may cross the thread boundary.
    }
    done->store(true);
  });
  workers_.push_back({std::move(thread), std::move(done)});
}

void BackgroundWork::wait_idle() {
  for (;;) {
    std::vector<Worker> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(workers_);
    }
    if (batch.empty()) return;
    // A thread that starts another does so before it ends, so the new one is
    // in the next batch.
    for (Worker& w : batch) w.thread.join();
  }
}

}  // namespace korvel
