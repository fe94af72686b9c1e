/*
 * Tests where the licence text comes from. read_license prefers license.txt in the given resource
 * directory and uses the built-in copy only when that file is absent. A file that exists but
 * cannot be read or decoded yields an error instead of the fallback. A copy of the driver placed
 * beside its own license.txt returns that file's content too.
 */
#include "install/license_text.hpp"

#include <gtest/gtest.h>

#include "support/cli_runner.hpp"
#include "support/scratch.hpp"

namespace korvel {
namespace {

TEST(License, BuiltInCopyIsTheLicenceDocumentByteForByte) {
  const std::string document =
      testing::read_file(std::filesystem::path(KORVEL_SOURCE_DIR) / "src" / "license.txt");
  EXPECT_EQ(builtin_license_text(), document);
  // The document has CRLF line endings, so the byte-for-byte comparison would catch any newline
  // conversion in the built-in copy.
  EXPECT_NE(document.find("\r\n"), std::string::npos);
  const auto outcome = testing::run_cli_process({"invoke", "read_license"});
  ASSERT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.lines.at(0)["ok"], document);
}

TEST(License, ResourceDirectoryComesFirstAndItsFailuresDoNotFallBack) {
  testing::ScratchDir resources;
  struct Case {
    std::string content;
    bool ok;
  };
  // An empty file is valid and comes back as "" rather than the fallback. Bytes that are not valid
  // UTF-8 give an error whose text mentions UTF-8.
  const std::vector<Case> cases{{"自定义\r\n许可", true}, {"", true}, {"bad \xFF\xFE utf-8", false}};
  for (const Case& c : cases) {
    testing::write_file(resources / "license.txt", c.content);
    const auto text = read_license(resources.path());
    ASSERT_EQ(text.has_value(), c.ok) << c.content;
    if (c.ok) {
      EXPECT_EQ(*text, c.content);
    } else {
      EXPECT_NE(text.error().find("UTF-8"), std::string::npos);
    }
  }
  std::filesystem::remove(resources / "license.txt");
  // A directory named license.txt makes the read fail with EISDIR (os error 21), and that error is
  // returned too, not the fallback.
  std::filesystem::create_directory(resources / "license.txt");
  const auto directory = read_license(resources.path());
  ASSERT_FALSE(directory.has_value());
  EXPECT_NE(directory.error().find("(os error 21)"), std::string::npos) << directory.error();
  // When the resource directory does not exist, the built-in text is used.
  EXPECT_EQ(read_license(resources / "missing"), std::string(builtin_license_text()));
}

TEST(License, FileBesideTheExecutableWinsOverTheBuiltInCopy) {
  testing::ScratchDir dir;
  // The driver named by KORVEL_CLI is copied into a scratch directory, so the license.txt written
  // next to it stays out of the build tree.
  std::filesystem::copy_file(std::getenv("KORVEL_CLI"), dir / "korvel-bootstrapper-cli");
  const std::string program = (dir / "korvel-bootstrapper-cli").string();
  for (const std::string& content : {std::string("beside\r\n"), std::string()}) {
    testing::write_file(dir / "license.txt", content);
    const auto outcome = testing::run_cli_process({"invoke", "read_license"}, {}, program);
    ASSERT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.lines.at(0)["ok"], content);
  }
  // A lone 0xC3 is an incomplete UTF-8 sequence, so the driver exits with status 1 and an error
  // reply.
  testing::write_file(dir / "license.txt", "\xC3");
  const auto outcome = testing::run_cli_process({"invoke", "read_license"}, {}, program);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_TRUE(outcome.lines.at(0).contains("error"));
}

}  // namespace
}  // namespace korvel
