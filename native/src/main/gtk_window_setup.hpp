#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "main/gtk_app_context.hpp"

namespace korvel {

// A web context with the persistent profile of `app_id`: website data under
// $XDG_DATA_HOME/<app_id>, cache under $XDG_CACHE_HOME/<app_id>. Returns a new
// reference. Main thread.
[[nodiscard]] WebKitWebContext* create_web_context(const std::string& app_id);

// A web view in `web_context` using `content`, with developer tools, the
// context menu and zooming (Ctrl +/-/0, Ctrl+wheel) disabled, and the
// context's background colour. Returns a floating reference. Main thread.
[[nodiscard]] WebKitWebView* create_web_view(WebKitWebContext* web_context, WebKitUserContentManager* content,
                                             const AppContext& context);

// The main window holding `view`: undecorated, not resizable, `context.width`
// x `context.height` logical pixels, centred, titled, with the context's
// background and icon. Not yet shown. Main thread.
[[nodiscard]] GtkWidget* create_main_window(const AppContext& context, GtkWidget* view);

}  // namespace korvel
