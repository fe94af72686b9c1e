#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "main/core_settings.hpp"
#include "main/embedded_files.hpp"
#include "main/result.hpp"

namespace korvel {

// Everything the GTK host needs to open the main window. Plain data; built on
// the start-up thread and handed to the main thread.
struct AppContext {
  std::string title;
  // Names the per-user profile directories of the web view.
  std::string app_id;
  int width = 0;   // logical pixels
  int height = 0;  // logical pixels
  // Shown before the page paints: "#RRGGBB", opaque.
  std::string background;
  // The document the window loads.
  std::string start_uri;
  std::span<const EmbeddedFile> files;
  // PNG bytes of the window icon.
  std::string_view icon_png;
  CoreSettings settings;
};

// The main window of the product, serving `files`.
[[nodiscard]] AppContext product_app_context(std::span<const EmbeddedFile> files);

// The 16-pixel window icon (PNG), compiled into the host.
[[nodiscard]] std::string_view window_icon_png();

// Runs `assemble` on a new thread with an 8 MiB stack and waits for it. Fails
// with "unable to create thread with 8MiB stack: <OS error>" when the thread
// cannot be started, or with a line saying the application context failed
// during its creation when `assemble` throws.
[[nodiscard]] Result<AppContext> assemble_on_startup_thread(std::function<AppContext()> assemble);

}  // namespace korvel
