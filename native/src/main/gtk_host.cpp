#include "main/gtk_host.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "main/gtk_main_thread.hpp"
#include "main/gtk_scheme.hpp"
#include "main/gtk_window_setup.hpp"
#include "platform/files.hpp"

namespace korvel {
namespace {

// Background threads may still be running; exiting without static
// destruction lets them end with the process instead of racing it.
[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

std::optional<std::filesystem::path> find_resource_dir() {
  auto executable = platform::current_executable();
  if (!executable) return std::nullopt;
  return (executable->parent_path() / ".." / "share" / "korvel-bootstrapper").lexically_normal();
}

void on_window_destroyed(GtkWidget*, gpointer) { end_process(0); }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ended";
  std::fprintf(stderr, "error while running bootstrapper: the web view's content process %s\n", why);
  end_process(101);
}

// Runs a window operation on the main thread; failures are discarded.
void on_main(std::function<void()> operation) noexcept {
  try {
    run_on_main_thread(std::move(operation));
  } catch (...) {
  }
}

}  // namespace

GtkHost::GtkHost(AppContext context)
    : context_(std::move(context)),
      resource_dir_(find_resource_dir()),
      dispatcher_(*this, context_.settings),
      bridge_(dispatcher_) {
  WebKitWebContext* web_context = create_web_context(context_.app_id);
  register_app_scheme(web_context, context_.files);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  view_ = create_web_view(web_context, content, context_);
  g_object_unref(content);
  g_object_unref(web_context);
  bridge_.attach(webkit_web_view_get_user_content_manager(view_), view_);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkHost::on_button_press), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), nullptr);

  window_ = create_main_window(context_, GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&on_window_destroyed), nullptr);
  webkit_web_view_load_uri(view_, context_.start_uri.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkHost::emit(std::string_view event, const Json& payload) noexcept { bridge_.emit(event, payload); }

std::optional<std::filesystem::path> GtkHost::resource_dir() const { return resource_dir_; }

void GtkHost::spawn_background(std::function<void()> work) { work_.spawn(std::move(work)); }

void GtkHost::minimize_window() noexcept {
  on_main([this] { gtk_window_iconify(GTK_WINDOW(window_)); });
}

// As if the user closed it: nothing intercepts the request.
void GtkHost::close_window() noexcept {
  on_main([this] { gtk_window_close(GTK_WINDOW(window_)); });
}

void GtkHost::start_dragging() noexcept {
  on_main([this] { begin_move(); });
}

gboolean GtkHost::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  static_cast<GtkHost*>(self)->last_press_time_ = event->time;
  return FALSE;
}

// Called from a script message, so there is no current GTK event to take the
// pointer from. Starting a move with the button already up would leave the
// window stuck to the pointer.
void GtkHost::begin_move() {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(window_));
  gint x = 0;
  gint y = 0;
  GdkModifierType buttons{};
  gdk_window_get_device_position(root, pointer, &x, &y, &buttons);
  if ((buttons & GDK_BUTTON1_MASK) == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, last_press_time_);
}

Result<void> run_gtk_host(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display") +
                (display != nullptr ? std::string(" ") + display : std::string()));
  }
  new GtkHost(std::move(context));  // lives until the process ends
  gtk_main();
  return {};
}

}  // namespace korvel
