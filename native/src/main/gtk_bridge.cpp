#include "main/gtk_bridge.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "main/gtk_bridge_script.hpp"
#include "main/gtk_main_thread.hpp"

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

}  // namespace

GtkBridge::GtkBridge(const Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

void GtkBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
  view_ = view;
  const std::string source(bridge_script());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  const std::string handler(kInvokeHandlerName);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(&GtkBridge::on_invoke), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&GtkBridge::on_load_changed), this);
}

gboolean GtkBridge::on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self) {
  static_cast<GtkBridge*>(self)->handle_invoke(message, reply);
  return TRUE;
}

void GtkBridge::handle_invoke(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  auto call = parse_call(message);
  if (!call) {
    pending->send(reply_json(Unexpected(call.error())));
    return;
  }
  // Synchronous commands answer here on the main thread; asynchronous ones
  // answer from a worker, and only the main thread may touch the reply.
  dispatcher_.invoke(call->name, call->args, [pending](Result<Json> result) {
    run_on_main_thread([pending, text = reply_json(result)] { pending->send(text); });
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
