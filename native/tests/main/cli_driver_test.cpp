/*
 * Tests the command-line driver's contract. "invoke NAME [JSON]" prints one JSON line holding
 * either "ok" or "error". Exit status 0 means success and 1 means the command rejected. Usage
 * errors exit with 2, print usage text to stderr and print no reply line.
 */
#include <gtest/gtest.h>

#include "support/cli_runner.hpp"

namespace korvel {
namespace {

using testing::run_cli_process;

TEST(CliDriver, PrintsTheReplyAsOneJsonLine) {
  const auto outcome = run_cli_process({"invoke", "get_download_config"});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.stderr_text;
  ASSERT_EQ(outcome.lines.size(), 1u);
  // The whole line is compared as text, so key order matters. With no options, the reply carries
  // the built-in address, an empty hash and the built-in version.
  EXPECT_EQ(
      outcome.lines[0].dump(),
      R"({"ok":{"url":"https://releases.korvel.example/releases/korvel-latest_x64-setup.exe","hash":"","version":"3.9.59"}})");
}

TEST(CliDriver, BuiltInAddressFollowsTheReleaseOrigin) {
  const auto outcome =
      run_cli_process({"--release-origin", "https://127.0.0.1:8443", "invoke", "get_download_config", "{}"});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.stderr_text;
  EXPECT_EQ(outcome.lines.at(0)["ok"]["url"], "https://127.0.0.1:8443/releases/korvel-latest_x64-setup.exe");
}

TEST(CliDriver, ExitStatusTellsSuccessRejectionAndUsageError) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // empty: no reply line expected
  };
  // Command names must match exactly, including case. Argument type errors name the argument, the
  // command and the JSON type received. A missing name, an unknown option, malformed JSON and a
  // missing "invoke" word are all usage errors.
  const std::vector<Case> cases{
      {{"invoke", "Get_Download_Config"}, 1, "unknown command \"Get_Download_Config\""},
      {{"invoke", "launch_installer", R"({"installDir":5})"},
       1,
       "invalid argument \"installDir\" for command \"launch_installer\": expected a string or null, got "
       "number"},
      {{"invoke"}, 2, ""},
      {{"--bogus", "invoke", "get_install_dir"}, 2, ""},
      {{"invoke", "get_install_dir", "{not json"}, 2, ""},
      {{"minimize_window"}, 2, ""},
  };
  for (const Case& c : cases) {
    const auto outcome = run_cli_process(c.args);
    EXPECT_EQ(outcome.exit_status, c.status) << c.args.back();
    if (c.error.empty()) {
      EXPECT_TRUE(outcome.lines.empty());
      EXPECT_NE(outcome.stderr_text.find("usage:"), std::string::npos);
    } else {
      ASSERT_EQ(outcome.lines.size(), 1u);
      EXPECT_EQ(outcome.lines[0], (Json{{"error", c.error}}));
    }
  }
}

TEST(CliDriver, WindowCommandsResolveNull) {
  // With no window open, the window commands still succeed and reply null.
  for (const char* name : {"minimize_window", "close_window", "start_dragging"}) {
    const auto outcome = run_cli_process({"invoke", name});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.lines, (std::vector<Json>{Json{{"ok", nullptr}}})) << name;
  }
}

}  // namespace
}  // namespace korvel
