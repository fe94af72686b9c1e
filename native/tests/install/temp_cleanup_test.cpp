/*
 * Tests the name filter for the bootstrapper's temporary files and the cleanup_temp_files command,
 * which removes matching files from TMPDIR. A missing or empty directory counts as success.
 */
#include "install/temp_cleanup.hpp"

#include <gtest/gtest.h>

#include "support/cli_runner.hpp"
#include "support/scratch.hpp"

namespace korvel {
namespace {

TEST(TempCleanup, MatchesOnlyItsOwnNames) {
  // The cases show three names that match: exactly "korvel-setup.exe", that name plus ".tmp", and
  // "korvel-setup-" followed by anything (even nothing) and then ".tmp". Matching is
  // case-sensitive and allows no extra prefix or suffix, and "korvel-setup.tmp" fails because it
  // lacks the hyphen.
  const std::vector<std::pair<std::string, bool>> cases{
      {"korvel-setup.exe", true},
      {"korvel-setup.exe.tmp", true},
      {"korvel-setup-3f2a9c0d1e4b5a67.exe.tmp", true},
      {"korvel-setup-1.tmp", true},
      {"korvel-setup-.tmp", true},
      {"Korvel-Setup.exe", false},
      {"korvel-setup.exe.bak", false},
      {"korvel-setup-1.log", false},
      {"korvel-setup.tmp", false},
      {"xkorvel-setup.exe", false},
      {"korvel-setup.exe ", false},
  };
  for (const auto& [name, matches] : cases) EXPECT_EQ(is_own_temp_file(name), matches) << name;
}

TEST(TempCleanup, DriverRemovesOwnFilesAndLeavesEverythingElse) {
  testing::ScratchDir tmp;
  for (const char* name :
       {"korvel-setup.exe.tmp", "korvel-setup-3f2a9c0d1e4b5a67.exe.tmp", "korvel-setup-1.tmp",
        "korvel-setup-\xff.tmp", "Korvel-Setup.exe", "korvel-setup.exe.bak", "korvel-setup-1.log"}) {
    testing::write_file(tmp / name, "x");
  }
  // A directory with a matching name is left alone along with its contents, because only files are
  // removed.
  std::filesystem::create_directory(tmp / "korvel-setup.exe");
  testing::write_file(tmp / "korvel-setup.exe" / "inner", "x");

  const auto outcome =
      testing::run_cli_process({"invoke", "cleanup_temp_files"}, {{"TMPDIR", tmp.path().string()}});
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.lines, (std::vector<Json>{Json{{"ok", nullptr}}}));
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"Korvel-Setup.exe", "korvel-setup.exe.bak", "korvel-setup-1.log",
                                         "korvel-setup.exe"}));
  EXPECT_TRUE(std::filesystem::exists(tmp / "korvel-setup.exe" / "inner"));
}

TEST(TempCleanup, SucceedsWithNothingToDoOrAnUnreadableDirectory) {
  testing::ScratchDir tmp;
  // Neither an empty directory nor a missing one may throw.
  cleanup_temp_files(tmp.path());
  cleanup_temp_files(tmp / "missing");
  const auto outcome =
      testing::run_cli_process({"invoke", "cleanup_temp_files"}, {{"TMPDIR", (tmp / "missing").string()}});
  EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace korvel
