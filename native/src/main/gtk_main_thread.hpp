#pragma once

#include <functional>

namespace korvel {

// Runs `task` on the thread that owns the default GLib main context: at once
// when called there while the loop dispatches, otherwise from the main loop's
// next idle turn. Callable from any thread; never waits for the main thread.
// `task` must not throw.
void run_on_main_thread(std::function<void()> task);

// Queues `task` for the main loop's next idle turn even when called on the
// main thread. Callable from any thread.
void post_to_main_thread(std::function<void()> task);

}  // namespace korvel
