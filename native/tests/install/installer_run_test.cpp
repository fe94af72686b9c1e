/*
 * Tests launch_installer, which runs korvel-setup.exe from TMPDIR with the single argument /S,
 * retries failed runs, and reports each outcome as an install-state event. A shell script stands
 * in for the installer: it counts its attempts in a file beside itself and exits with the code
 * listed for that attempt. The fixture records events with a RecordingHandle and captures retry
 * pauses through the injected pause callback, so no real time is spent waiting. The last test goes
 * through the driver process instead, to see the reply printed before the events and a real pause
 * between attempts.
 */
#include "install/installer_run.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "main/payloads.hpp"
#include "support/cli_runner.hpp"
#include "support/recording_handle.hpp"
#include "support/scratch.hpp"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// A stand-in installer: exits with the code listed for its attempt (a line of
// `codes`; "segv" kills itself) and appends its argument count and arguments
// to `args`.
constexpr const char* kFakeInstaller = R"(dir=$(dirname "$0")
n=$(cat "$dir/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$dir/count"
printf '%s\n' "$#" "$@" >> "$dir/args"
code=$(sed -n "${n}p" "$dir/codes")
[ "$code" = segv ] && kill -SEGV $$
exit ${code:-0}
)";

class InstallerRun : public ::testing::Test {
 protected:
  // The script gets the file name the runner looks for, and codes holds one exit code per attempt,
  // one per line.
  void install_fake(const std::string& codes) {
    testing::write_script(tmp_ / "korvel-setup.exe", kFakeInstaller);
    testing::write_file(tmp_ / "codes", codes);
  }
  // Runs launch_installer and waits for the runner; returns (status, message) pairs.
  std::vector<std::pair<std::string, std::string>> run() {
    testing::RecordingHandle app;
    // Pauses are recorded instead of slept, so a case with two retries does not cost six seconds.
    InstallerRunOptions options{.pause = [this](std::chrono::milliseconds d) { pauses_.push_back(d); }};
    const auto started = launch_installer(app, options);
    EXPECT_TRUE(started.has_value()) << started.error();
    // The runner keeps going after launch_installer returns, so the events can only be read once
    // the handle is idle.
    app.wait_idle();
    std::vector<std::pair<std::string, std::string>> states;
    for (const auto& e : app.events()) {
      EXPECT_EQ(e.name, kInstallStateEvent);
      // The first key of every payload must be "message"; the driver test below shows the same
      // order in its printed lines.
      EXPECT_EQ(e.payload.begin().key(), "message") << "message comes before status";
      states.emplace_back(e.payload["status"], e.payload["message"]);
    }
    return states;
  }

  testing::ScratchDir tmp_;
  // Members are initialised in declaration order, so tmp_ exists before TMPDIR is pointed at it.
  testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(InstallerRun, MissingInstallerRejectsWithoutEvents) {
  testing::RecordingHandle app;
  const auto started = launch_installer(app);
  ASSERT_FALSE(started.has_value());
  // A missing installer is rejected at once with this message, and the runner never starts, so no
  // events are sent.
  EXPECT_EQ(started.error(), "安装文件不存在");
  app.wait_idle();
  EXPECT_TRUE(app.events().empty());
}

TEST_F(InstallerRun, ExitCodesDecideRetriesAndTheFinalState) {
  using States = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string codes;
    States states;
  };
  // There are at most three attempts, and the retry counter in the messages starts at 2 for the
  // first retry. Three failures give two retrying states and then an error quoting the last exit
  // code. A success after a failure stops the retries. A death by signal is reported as the
  // negated signal number (-11 for SIGSEGV), and 255 is passed through unchanged.
  const std::vector<Case> cases{
      {"0\n", {{"complete", "安装完成"}}},
      {"1\n1\n1\n",
       {{"retrying", "安装失败(退出码:1)，第2次重试..."},
        {"retrying", "安装失败(退出码:1)，第3次重试..."},
        {"error", "安装失败(退出码:1)，已重试3次。请点击重试按钮手动重试。"}}},
      {"2\n0\n", {{"retrying", "安装失败(退出码:2)，第2次重试..."}, {"complete", "安装完成"}}},
      {"segv\n255\nsegv\n",
       {{"retrying", "安装失败(退出码:-11)，第2次重试..."},
        {"retrying", "安装失败(退出码:255)，第3次重试..."},
        {"error", "安装失败(退出码:-11)，已重试3次。请点击重试按钮手动重试。"}}},
  };
  for (const Case& c : cases) {
    // Removing count and args restarts the script's attempt numbering at the first line of codes.
    std::filesystem::remove(tmp_ / "count");
    std::filesystem::remove(tmp_ / "args");
    pauses_.clear();
    install_fake(c.codes);
    EXPECT_EQ(run(), c.states) << c.codes;
    // There is one 3000 ms pause between each pair of consecutive attempts, so three states mean
    // two pauses.
    EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(c.states.size() - 1, 3000ms)) << c.codes;
    std::string expected_args;
    // Every attempt appends "1\n/S\n" to args, meaning an argument count of one and then the
    // argument itself.
    for (std::size_t i = 0; i < c.states.size(); ++i) expected_args += "1\n/S\n";
    EXPECT_EQ(testing::read_file(tmp_ / "args"), expected_args) << "exactly one argument, /S";
    // The installer file is left in place after the runs.
    EXPECT_TRUE(std::filesystem::exists(tmp_ / "korvel-setup.exe"));
  }
}

TEST_F(InstallerRun, InstallerThatCannotStartIsRetriedThenReportedWithTheOsError) {
  // Without an executable format, the spawn itself fails. That failure is retried like a bad exit,
  // and the final message carries the OS error text (ENOEXEC, os error 8).
  testing::write_file(tmp_ / "korvel-setup.exe", "MZ not a program here");
  EXPECT_EQ(run(),
            (std::vector<std::pair<std::string, std::string>>{
                {"retrying", "安装异常，第2次重试..."},
                {"retrying", "安装异常，第3次重试..."},
                {"error", "安装程序异常终止: Exec format error (os error 8)。请点击重试按钮手动重试。"}}));
  EXPECT_EQ(pauses_.size(), 2u);
}

TEST_F(InstallerRun, DriverPrintsTheReplyThenTheEventsAndWaitsForTheRunner) {
  install_fake("1\n0\n");
  const auto started = std::chrono::steady_clock::now();
  // With codes 1 then 0, the driver should print the null reply first, then one retrying event and
  // one complete event.
  const auto outcome = testing::run_cli_process({"invoke", "launch_installer", R"({"installDir":"x"})"},
                                                {{"TMPDIR", tmp_.path().string()}});
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome.exit_status, 0) << outcome.stderr_text;
  EXPECT_EQ(
      outcome.lines,
      (std::vector<Json>{
          Json{{"ok", nullptr}},
          Json{{"event", "install-state"},
               {"payload", {{"message", "安装失败(退出码:1)，第2次重试..."}, {"status", "retrying"}}}},
          Json{{"event", "install-state"}, {"payload", {{"message", "安装完成"}, {"status", "complete"}}}},
      }));
  // The elapsed time of at least 3 s shows the driver uses the real pause and stays alive until
  // the runner finishes.
  EXPECT_GE(elapsed, 3s) << "the real pause between attempts";
}

}  // namespace
}  // namespace korvel
