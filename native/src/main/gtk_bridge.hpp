#pragma once

#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "main/dispatcher.hpp"
#include "main/json.hpp"

namespace korvel {

// Connects the page in one web view with the native side: invoke calls go to
// the dispatcher and their replies back to the page's promises; emitted
// events reach the page's listeners. Must live as long as the process: work
// still running on other threads posts back to it.
class GtkBridge {
 public:
  explicit GtkBridge(const Dispatcher& dispatcher);
  GtkBridge(const GtkBridge&) = delete;
  GtkBridge& operator=(const GtkBridge&) = delete;

  // Injects the bridge script and registers the invoke handler in `manager`,
  // and follows the loads of `view`. Main thread; call once, before loading.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);

  // Queues `event` with `payload` for every listener of the page. Any thread;
  // never throws. Events queued before the first load commits, or that cannot
  // be serialised or evaluated, are dropped. Queued events are delivered
  // together, in order, on the main loop's next idle turn.
  void emit(std::string_view event, const Json& payload) noexcept;

 private:
  static gboolean on_invoke(WebKitUserContentManager* manager, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void handle_invoke(JSCValue* message, WebKitScriptMessageReply* reply);
  void flush_events();

  const Dispatcher& dispatcher_;
  WebKitWebView* view_ = nullptr;
  bool committed_ = false;  // main thread only

  std::mutex queue_mutex_;
  std::vector<std::string> queued_;  // serialised {"event","payload"} objects
  bool flush_posted_ = false;
};

}  // namespace korvel
