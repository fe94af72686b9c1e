/*
 * Builds the GTK and WebKit objects the host assembles: a web context with a per-application
 * profile, a locked-down web view, and the fixed-size undecorated main window holding it. The
 * signal handlers here block an action by returning TRUE, which stops GTK or WebKit from handling
 * the event further. The key handler sits on the window rather than the view, so Ctrl zoom
 * shortcuts are consumed before they are passed on to the focused view. create_main_window expects
 * the view made by create_web_view and adds it as the window's only child.
 */
#include "main/gtk_window_setup.hpp"

namespace korvel {
namespace {

// Covers shifted and unshifted keys and the keypad variants, so Ctrl with +, =, -, _, 0 or the
// keypad keys all count; KP_Insert is what the keypad 0 key reports when Num Lock is off.
bool is_zoom_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return true;
    default:
      return false;
  }
}

gboolean block_zoom_keys(GtkWidget*, GdkEventKey* event, gpointer) {
  // Ctrl with any other key, and any key without Ctrl, returns FALSE and passes through.
  return (event->state & GDK_CONTROL_MASK) != 0 && is_zoom_key(event->keyval);
}

gboolean block_zoom_wheel(GtkWidget*, GdkEventScroll* event, gpointer) {
  // Every Ctrl+scroll is swallowed whatever its direction; plain scrolling still reaches the page.
  return (event->state & GDK_CONTROL_MASK) != 0;
}

gboolean block_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Returning TRUE tells WebKit the menu was handled, so none is shown.
  return TRUE;
}

// Returns a newly allocated path that the caller must g_free.
gchar* profile_dir(const gchar* base, const std::string& app_id) {
  return g_build_filename(base, app_id.c_str(), nullptr);
}

GdkPixbuf* decode_icon(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  // The loader only yields a complete image after a successful close; after a failed write it is
  // still closed so it can be released, and the result stays null.
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader, so it takes its own reference before the loader is
    // unreferenced; the caller releases it.
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// Without a compositor a transparent window shows black, so the colour
// stays opaque; the window's own background is what shows before the page.
void set_window_background(GtkWidget* window, const std::string& colour) {
  GtkCssProvider* provider = gtk_css_provider_new();
  // `colour` goes into the CSS text unchanged, and any parse error is discarded because no GError
  // is passed.
  const std::string css = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference to the provider, so the local one can go.
  g_object_unref(provider);
}

}  // namespace

WebKitWebContext* create_web_context(const std::string& app_id) {
  // The directories come from the XDG user data and cache locations, so the profile is found again
  // on every run.
  gchar* data_dir = profile_dir(g_get_user_data_dir(), app_id);
  gchar* cache_dir = profile_dir(g_get_user_cache_dir(), app_id);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return web_context;
}

WebKitWebView* create_web_view(WebKitWebContext* web_context, WebKitUserContentManager* content,
                               const AppContext& context) {
  WebKitSettings* settings = webkit_settings_new();
  // With developer extras off, no inspector can be opened from the view.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  GdkRGBA background{};
  // An unparsable colour leaves the view's default background; the window's background is set
  // separately in create_main_window.
  if (gdk_rgba_parse(&background, context.background.c_str())) {
    webkit_web_view_set_background_color(view, &background);
  }
  // Pins the view to the configured logical size, which, with the window set not resizable, fixes
  // the layout.
  gtk_widget_set_size_request(GTK_WIDGET(view), context.width, context.height);
  g_signal_connect(view, "context-menu", G_CALLBACK(&block_context_menu), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(&block_zoom_wheel), nullptr);
  return view;
}

GtkWidget* create_main_window(const AppContext& context, GtkWidget* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, context.title.c_str());
  // Without decorations there is no title bar, so moving the window relies on start_dragging,
  // triggered from the page's drag regions.
  gtk_window_set_decorated(gtk_window, FALSE);
  gtk_window_set_resizable(gtk_window, FALSE);
  gtk_window_set_default_size(gtk_window, context.width, context.height);
  gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  gtk_window_set_skip_taskbar_hint(gtk_window, FALSE);
  set_window_background(window, context.background);
  // A missing or undecodable icon is skipped; the window keeps its own reference, so the local one
  // is dropped.
  if (GdkPixbuf* icon = decode_icon(context.icon_png)) {
    gtk_window_set_icon(gtk_window, icon);
    g_object_unref(icon);
  }
  g_signal_connect(window, "key-press-event", G_CALLBACK(&block_zoom_keys), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  return window;
}

}  // namespace korvel
