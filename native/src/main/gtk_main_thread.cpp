#include "main/gtk_main_thread.hpp"

#include <glib.h>

#include <memory>

namespace korvel {
namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main_thread(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
    return;
  }
  post_to_main_thread(std::move(task));
}

// g_idle_add rather than g_main_context_invoke: the latter runs the task on
// the calling thread while no loop owns the context yet.
void post_to_main_thread(std::function<void()> task) {
  auto boxed = std::make_unique<std::function<void()>>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &run_posted, boxed.release(), &delete_posted);
}

}  // namespace korvel
