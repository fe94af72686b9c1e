/*
 * Tests the command table, the Dispatcher and the payload serialisation. The Dispatcher looks the
 * name up, checks that the arguments form an object with string-or-null fields, and only then runs
 * the command. It calls sync commands inline on the caller's thread and async ones on another
 * thread, and passes a Result to the reply callback. The RecordingHandle collects the events and
 * window operations, so a test can tell whether a command actually ran.
 */
#include "main/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "main/command_table.hpp"
#include "main/payloads.hpp"
#include "support/recording_handle.hpp"
#include "support/scratch.hpp"

namespace korvel {
namespace {

using testing::RecordingHandle;

// A fresh Dispatcher with default settings is built for each call. The call then blocks on the
// promise, which works the same whether the reply comes inline or from another thread.
Result<Json> call(RecordingHandle& app, std::string_view name, const Json& args = Json::object()) {
  std::promise<Result<Json>> reply;
  Dispatcher(app, CoreSettings{}).invoke(name, args, [&](Result<Json> r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

TEST(CommandTable, ListsTheTwelveCommandsWithTheirModes) {
  const std::vector<std::pair<std::string_view, Execution>> expected{
      {"check_installed_version", Execution::kSync},
      {"get_install_dir", Execution::kSync},
      {"get_download_config", Execution::kSync},
      {"fetch_manifest", Execution::kAsync},
      {"read_license", Execution::kAsync},
      {"download_installer", Execution::kAsync},
      {"launch_installer", Execution::kAsync},
      {"launch_app", Execution::kSync},
      {"cleanup_temp_files", Execution::kAsync},
      {"minimize_window", Execution::kSync},
      {"close_window", Execution::kSync},
      {"start_dragging", Execution::kSync},
  };
  // The size check also catches extra commands that are not in this list.
  ASSERT_EQ(command_table().size(), expected.size());
  for (const auto& [name, mode] : expected) {
    const CommandEntry* entry = find_command(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->execution, mode) << name;
  }
}

TEST(Dispatcher, RejectsUnknownNamesAndWrongArgumentTypesBeforeRunning) {
  testing::ScratchDir tmp;
  testing::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  // An installer file is present so that launch_installer would emit events if validation let it
  // run. The empty event lists below therefore show that rejection happened before the command
  // ran.
  testing::write_file(tmp / "korvel-setup.exe", "x");
  struct Case {
    std::string_view name;
    Json args;
    std::string message;
  };
  // No trimming is done, so a trailing space makes the name unknown. Arguments that are not an
  // object, such as an array, are rejected as a whole.
  const std::vector<Case> cases{
      {"Get_Install_Dir", Json::object(), "unknown command \"Get_Install_Dir\""},
      {"get_install_dir ", Json::object(), "unknown command \"get_install_dir \""},
      {"launch_installer",
       {{"installDir", 5}},
       "invalid argument \"installDir\" for command \"launch_installer\": expected a string or null, got "
       "number"},
      {"download_installer",
       {{"url", Json::array()}},
       "invalid argument \"url\" for command \"download_installer\": expected a string or null, got array"},
      {"download_installer",
       {{"url", nullptr}, {"expectedHash", false}},
       "invalid argument \"expectedHash\" for command \"download_installer\": expected a string or null, got "
       "boolean"},
      {"launch_installer", Json::array(),
       "invalid arguments for command \"launch_installer\": expected an object"},
  };
  for (const Case& c : cases) {
    RecordingHandle app;
    const auto reply = call(app, c.name, c.args);
    ASSERT_FALSE(reply.has_value()) << c.name;
    EXPECT_EQ(reply.error(), c.message);
    // Waiting for idle first means any work started by mistake would already have shown up as
    // events.
    app.wait_idle();
    EXPECT_TRUE(app.events().empty()) << "the command must not have run: " << c.name;
  }
}

TEST(Dispatcher, ReadsAbsentNullAndStringArgumentsAndIgnoresUnlistedKeys) {
  testing::ScratchDir tmp;
  testing::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  RecordingHandle app;
  // Missing installer: the command itself ran and answered with its own message.
  for (const Json& args : {Json::object(), Json{{"installDir", nullptr}},
                           Json{{"installDir", "x"}, {"other", 7}}, Json(nullptr)}) {
    const auto reply = call(app, "launch_installer", args);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "安装文件不存在") << args.dump();
  }
}

TEST(Dispatcher, RunsSyncCommandsOnTheCallingThreadAndAsyncOnesElsewhere) {
  RecordingHandle app;
  Dispatcher dispatcher(app, CoreSettings{});
  std::thread::id sync_thread, async_thread;
  bool replied_inline = false;
  dispatcher.invoke("get_install_dir", Json::object(), [&](Result<Json> r) {
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->is_string());
    sync_thread = std::this_thread::get_id();
    replied_inline = true;
  });
  // The sync reply arrives before invoke returns, on the same thread.
  EXPECT_TRUE(replied_inline);
  EXPECT_EQ(sync_thread, std::this_thread::get_id());

  std::promise<void> done;
  dispatcher.invoke("cleanup_temp_files", Json::object(), [&](Result<Json> r) {
    EXPECT_EQ(r, Result<Json>(Json(nullptr)));
    async_thread = std::this_thread::get_id();
    done.set_value();
  });
  // Blocks until the async callback has run, so async_thread is set before the comparison.
  done.get_future().get();
  EXPECT_NE(async_thread, std::this_thread::get_id());
}

TEST(Dispatcher, WindowCommandsActOnTheWindowAndResolveNull) {
  RecordingHandle app;
  for (std::string_view name : {"minimize_window", "minimize_window", "start_dragging", "close_window"}) {
    EXPECT_EQ(call(app, name), Result<Json>(Json(nullptr))) << name;
  }
  // Each call acts on the window once, in call order, so the repeated minimize is recorded twice.
  EXPECT_EQ(app.window_ops(), (std::vector<std::string>{"minimize", "minimize", "drag", "close"}));
}

TEST(Payloads, SerialiseInTheirKeyOrderWithNonFiniteSpeedAsNull) {
  // Keys are serialised in the order the fields are declared, and an infinite or NaN speed becomes
  // null.
  ProgressPayload progress{.downloaded = 5, .total = 10, .speed_mbps = 1.5, .percent = 50, .eta_seconds = 3};
  EXPECT_EQ(progress.to_json().dump(),
            R"({"downloaded":5,"total":10,"speed_mbps":1.5,"percent":50,"eta_seconds":3})");
  progress.speed_mbps = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(progress.to_json()["speed_mbps"].is_null());
  progress.speed_mbps = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(progress.to_json()["speed_mbps"].is_null());
  EXPECT_EQ((StatePayload{"error", "x"}.to_json().dump()), R"({"status":"error","message":"x"})");
}

}  // namespace
}  // namespace korvel
