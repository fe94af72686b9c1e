/*
 * Tests launch_app through the driver process. The command reads the install directory from the
 * per-user store and starts korvel.exe there with no arguments, without waiting for it. It rejects
 * with a message when the program is missing or cannot be executed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/cli_runner.hpp"
#include "support/scratch.hpp"

namespace korvel {
namespace {

// Runs launch_app through the driver with the installation directory taken
// from the per-user store.
testing::CliOutcome launch_from(const std::filesystem::path& install_dir, const testing::ScratchDir& config) {
  std::filesystem::create_directories(config / "korvel");
  // The directory is stored as the key's default value, which is where the driver looks it up.
  testing::write_file(
      config / "korvel" / "registry.json",
      R"({"Software\\korvel\\korvel": {"": {"type": "REG_SZ", "data": ")" + install_dir.string() + R"("}}})");
  return testing::run_cli_process({"invoke", "launch_app"}, {{"XDG_CONFIG_HOME", config.path().string()}});
}

TEST(LaunchApp, MissingProgramRejects) {
  testing::ScratchDir config, install;
  const auto outcome = launch_from(install.path(), config);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.lines, (std::vector<Json>{Json{{"error", "应用主程序不存在"}}}));
}

TEST(LaunchApp, ProgramThatCannotStartRejectsWithTheOsError) {
  testing::ScratchDir config, install;
  testing::write_file(install / "korvel.exe",
                      "\x7F"
                      "ELF not really");
  // Giving the owner execute permission makes the failure come from the kernel's format check
  // (ENOEXEC) rather than from a permission error.
  std::filesystem::permissions(install / "korvel.exe", std::filesystem::perms::owner_all);
  const auto outcome = launch_from(install.path(), config);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.lines.at(0)["error"], "启动应用失败: Exec format error (os error 8)");
}

TEST(LaunchApp, StartedProgramOutlivesTheDriverAndGetsNoArguments) {
  testing::ScratchDir config, install;
  const auto marker = install / "started";
  // The marker is written to ".part" and then renamed, so it only appears once it is complete. The
  // "sleep 1" keeps the program running after the driver exits.
  testing::write_script(install / "korvel.exe", "sleep 1\necho \"$#\" > '" + marker.string() +
                                                    ".part'\nmv '" + marker.string() + ".part' '" +
                                                    marker.string() + "'\n");
  const auto outcome = launch_from(install.path(), config);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.stderr_text;
  EXPECT_EQ(outcome.lines, (std::vector<Json>{Json{{"ok", nullptr}}}));
  // The marker is still missing right after the driver returns, which shows the driver did not
  // wait through the program's one-second sleep.
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the driver must not wait for the program";
  // Polls for up to 200 × 50 ms = 10 s for the detached program to finish.
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // "0\n" is the argument count the program saw.
  EXPECT_EQ(testing::read_file(marker), "0\n");
}

}  // namespace
}  // namespace korvel
