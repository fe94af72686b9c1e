#include "main/gtk_bridge.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "main/gtk_bridge_script.hpp"
#include "main/gtk_main_thread.hpp"
#include "main/gtk_scheme.hpp"

namespace korvel {
namespace {

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A reply the page is waiting for, kept alive until it is answered on the
// main thread. The reply is a boxed type with its own reference count.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  // Main thread only.
  void send(const std::string& reply_json) {
    JSCValue* value = jsc_value_new_string(context_, reply_json.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

std::string reply_json(const Result<Json>& result) {
  Json reply = Json::object();
  if (result) {
    reply["ok"] = *result;
  } else {
    reply["error"] = result.error();
  }
  return dump(reply);
}

struct Call {
  std::string name;
  Json args;
};

// The call the bridge script sent, or why it is malformed.
Result<Call> parse_call(JSCValue* message) {
  if (!jsc_value_is_string(message)) return fail("malformed command call");
  char* text = jsc_value_to_string(message);
  Json call = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  if (!call.is_object() || !call.contains("name") || !call["name"].is_string()) {
    return fail("invalid command name: expected a string");
  }
  return Call{call["name"].get<std::string>(), call.value("args", Json(nullptr))};
}

bool is_app_page(const char* uri) { return uri != nullptr && std::string_view(uri).starts_with(kAppOrigin); }

}  // namespace

GtkBridge::GtkBridge(const Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

void GtkBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
  view_ = view;
  const std::string source(bridge_script());
  const std::string app_pages = std::string(kAppOrigin) + "*";
  const char* const allow_list[] = {app_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  const std::string handler(kInvokeHandlerName);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(&GtkBridge::on_invoke), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&GtkBridge::on_load_changed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkBridge::on_decide_policy), nullptr);
}

// The bridge belongs to the application's own pages: a link, a redirect or a
// file dropped on the view never replaces the wizard with another document.
gboolean GtkBridge::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_app_page(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkBridge::on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self) {
  static_cast<GtkBridge*>(self)->handle_invoke(message, reply);
  return TRUE;
}

void GtkBridge::handle_invoke(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  if (!is_app_page(webkit_web_view_get_uri(view_))) {
    pending->send(reply_json(fail("commands are only available to the application's own page")));
    return;
  }
  auto call = parse_call(message);
  if (!call) {
    pending->send(reply_json(Unexpected(call.error())));
    return;
  }
  // Synchronous commands answer here on the main thread; asynchronous ones
  // answer from a worker, and only the main thread may touch the reply. The
  // pending reply moves into the posted task, so that its WebKit objects are
  // also released on the main thread, never on the worker.
  dispatcher_.invoke(call->name, call->args, [pending = std::move(pending)](Result<Json> result) mutable {
    run_on_main_thread([pending = std::move(pending), text = reply_json(result)] { pending->send(text); });
  });
}

void GtkBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkBridge*>(self)->committed_ = true;
}

void GtkBridge::emit(std::string_view event, const Json& payload) noexcept {
  try {
    Json item = Json::object();
    item["event"] = event;
    item["payload"] = payload;
    std::string text = dump(item);
    std::lock_guard lock(queue_mutex_);
    queued_.push_back(std::move(text));
    if (flush_posted_) return;
    post_to_main_thread([this] { flush_events(); });
    flush_posted_ = true;
  } catch (...) {
    // An event that cannot be queued is dropped.
  }
}

// One evaluation per main-loop turn for everything queued since the last.
void GtkBridge::flush_events() {
  std::vector<std::string> events;
  {
    std::lock_guard lock(queue_mutex_);
    events.swap(queued_);
    flush_posted_ = false;
  }
  if (!committed_ || view_ == nullptr || events.empty()) return;
  std::string array = "[";
  for (const std::string& item : events) {
    if (array.size() > 1) array += ',';
    array += item;
  }
  array += ']';
  const std::string script = event_delivery_script(array);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace korvel
