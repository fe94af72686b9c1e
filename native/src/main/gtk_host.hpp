#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "main/app_handle.hpp"
#include "main/background_work.hpp"
#include "main/dispatcher.hpp"
#include "main/gtk_app_context.hpp"
#include "main/gtk_bridge.hpp"

namespace korvel {

// The Linux host: the window `main`, its web view showing the embedded front
// end, and the AppHandle the commands see. One per process; it must live as
// long as the process, since background work posts back to it. Closing the
// window ends the process with status 0 without waiting for background work.
class GtkHost final : public AppHandle {
 public:
  // Creates and shows the window, and starts loading `context.start_uri`.
  // Main thread, after GTK has been initialised.
  explicit GtkHost(AppContext context);
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  void emit(std::string_view event, const Json& payload) noexcept override;
  // <directory of the executable>/../share/korvel-bootstrapper, whether or not
  // it exists; nullopt when the executable's location is unknown.
  std::optional<std::filesystem::path> resource_dir() const override;
  void spawn_background(std::function<void()> work) override;
  // The window operations act on the main thread; from another thread they
  // are posted there.
  void minimize_window() noexcept override;
  void close_window() noexcept override;
  void start_dragging() noexcept override;

  // The web view, for code embedding the host that needs to reach it. Main thread.
  [[nodiscard]] WebKitWebView* web_view() const { return view_; }

 private:
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  void begin_move();

  AppContext context_;
  std::optional<std::filesystem::path> resource_dir_;
  BackgroundWork work_;
  Dispatcher dispatcher_;
  GtkBridge bridge_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::uint32_t last_press_time_ = GDK_CURRENT_TIME;  // main thread only
};

// Initialises GTK, opens the host's window and runs the main loop. Fails with
// the reason when GTK cannot be initialised (no display). Once the window is
// open it does not return: closing the window ends the process with status 0.
// Main thread.
[[nodiscard]] Result<void> run_gtk_host(AppContext context);

}  // namespace korvel
