// Runs a test page in the real GTK host (window, web view, app:// scheme,
// bridge, dispatcher) and checks what the page reports. The page talks to
// this test through a message handler the test adds to the host's web view;
// the shipped program has no such handler.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/license_text.hpp"
#include "main/dispatcher.hpp"
#include "main/gtk_host.hpp"
#include "main/serving_rules.hpp"
#include "release/download_config.hpp"
#include "support/recording_handle.hpp"

namespace korvel {
namespace {

// Upper bound on waiting for the page's report, so a page that never reports fails the tests
// instead of hanging them.
constexpr guint kPageTimeoutSeconds = 120;

// Outcome of the one page run that all tests read. It holds the host, the page's results or a
// failure entry, and the threads that emitted events, which run_page joins before returning.
struct PageRun {
  GtkHost* host = nullptr;
  std::optional<Json> results;
  std::vector<std::thread> emitters;
};

// {step: "emit", events: [[name, payload], ...]} emits the events in order
// from a new worker thread; {step: "done", results} ends the run.
gboolean on_test_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) {
  auto* run = static_cast<PageRun*>(data);
  char* text = jsc_value_to_string(value);
  const Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  // Any message without step "emit" counts as the final report. A report lacking "results" becomes
  // a failure entry that results() then flags.
  if (message.value("step", "") == "emit") {
    // Emitting from a new thread makes the events reach the page from off the main loop. The
    // thread owns a copy of the events array.
    run->emitters.emplace_back([host = run->host, events = message["events"]] {
      for (const Json& event : events) host->emit(event[0].get<std::string>(), event[1]);
    });
  } else {
    run->results = message.value("results", Json{{"failure", "malformed report"}});
  }
  // Every message is answered with null, so the page's awaiting call resolves and the page can go
  // on.
  JSCValue* done = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, done);
  g_object_unref(done);
  return TRUE;
}

PageRun run_page() {
  PageRun run;
  // Without a display the run ends at once with a failure entry, which every test then reports.
  if (!gtk_init_check(nullptr, nullptr)) {
    run.results = Json{{"failure", "no display"}};
    return run;
  }
  // The host lives as long as the process, as in the GUI program.
  run.host = new GtkHost(product_app_context(embedded_front_end()));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(run.host->web_view());
  g_signal_connect(content, "script-message-with-reply-received::korvelTest", G_CALLBACK(&on_test_message),
                   &run);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvelTest", nullptr);
  bool timed_out = false;
  const guint timer = g_timeout_add_seconds(
      kPageTimeoutSeconds,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!run.results && !timed_out) g_main_context_iteration(nullptr, TRUE);
  // A timer that has fired already removed itself by returning G_SOURCE_REMOVE, so only a pending
  // one is removed here.
  if (!timed_out) g_source_remove(timer);
  for (std::thread& emitter : run.emitters) emitter.join();
  if (!run.results) run.results = Json{{"failure", "the page did not report"}};
  return run;
}

const PageRun& page() {
  // A function-local static runs the page once, on first use, and every test reads the same run.
  static const PageRun run = run_page();
  return run;
}

const Json& results(std::string_view part) {
  // Null stands in for a key the page did not report, so the comparison fails instead of
  // dereferencing end().
  static const Json missing;
  const Json& all = *page().results;
  EXPECT_FALSE(all.contains("failure")) << all["failure"];
  const auto it = all.find(part);
  return it == all.end() ? missing : *it;
}

// What the dispatcher itself answers when it rejects a call.
std::string host_rejection(std::string_view name, const Json& args) {
  testing::RecordingHandle handle;
  std::string message = "(resolved)";
  // The dispatcher is called directly with a recording handle. The callback overwrites the message
  // only on error, so "(resolved)" stays when the call succeeded or had not replied by return,
  // which the test below guards against.
  Dispatcher(handle, {}).invoke(name, args, [&](Result<Json> reply) {
    if (!reply) message = reply.error();
  });
  return message;
}

TEST(GtkHostPage, LoadsFromTheAppOrigin) { EXPECT_EQ(results("location"), "app://localhost/index.html"); }

TEST(GtkHostPage, RefusesToLeaveTheAppOrigin) { EXPECT_EQ(results("stayed_on_app_page"), true); }

TEST(GtkHostPage, PolicyBlocksInlineScriptButKeepsInlineStyle) {
  EXPECT_EQ(results("inline_script_ran"), false);
  EXPECT_EQ(results("inline_style_width"), "123px");
}

TEST(GtkHostPage, InvokeResolvesSyncAndAsyncCommands) {
  const Json& commands = results("commands");
  const Json config = read_download_config().to_json();
  EXPECT_EQ(commands["sync"], Json({{"ok", config}}));
  EXPECT_EQ(commands["older_layout"], Json({{"ok", config}}));
  auto license = read_license(page().host->resource_dir());
  ASSERT_TRUE(license.has_value()) << license.error();
  EXPECT_EQ(commands["async"], Json({{"ok", *license}}));
}

TEST(GtkHostPage, InvokeRejectsWithTheHostMessage) {
  const Json& commands = results("commands");
  struct Case {
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      {"unknown", host_rejection("no_such_command", Json::object())},
      {"wrong_case", host_rejection("Get_Download_Config", Json::object())},
      {"non_string", host_rejection("download_installer", Json{{"url", 42}})},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.expected, "(resolved)") << c.key;
    // A rejection must reach the page as exactly the dispatcher's message, typed as a string.
    EXPECT_EQ(commands[c.key], Json({{"error", c.expected}, {"type", "string"}})) << c.key;
  }
}

// The non-ASCII text checks that UTF-8 payloads reach the page unchanged.
Json test_event(int round) {
  return Json{{"event", "test-event"},
              {"payload", {{"round", round}, {"text", "第" + std::to_string(round) + "轮"}}}};
}

TEST(GtkHostPage, EventsFromAWorkerReachEveryListenerUntilUnlistened) {
  const Json& events = results("events");
  const Json both_rounds = Json::array({test_event(1), test_event(2)});
  const Json first_round = Json::array({test_event(1)});
  EXPECT_EQ(events["first"], both_rounds);
  EXPECT_EQ(events["second"], both_rounds);
  // Listeners taken away, by removing or by stopping, see only the first round, while the other
  // two see both.
  EXPECT_EQ(events["removed"], first_round);
  EXPECT_EQ(events["stopped"], first_round);
}

TEST(GtkHostPage, ServesUnknownPathsWithIndexAndTypesEveryResponse) {
  const Json& serving = results("serving");
  EXPECT_EQ(serving["unknown_is_index"], true);
  EXPECT_EQ(serving["unknown_type"], "text/html; charset=utf-8");
  EXPECT_EQ(serving["unknown_policy"], std::string(kContentSecurityPolicy));
  EXPECT_EQ(serving["script_type"], "text/javascript; charset=utf-8");
  // Only the HTML response carries the content security policy; the script response has none.
  EXPECT_EQ(serving["script_policy"], nullptr);
}

}  // namespace
}  // namespace korvel
