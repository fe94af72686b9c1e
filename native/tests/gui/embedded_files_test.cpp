// The table korvel-embed generated for this test program from the test page.

#include "main/embedded_files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "main/serving_rules.hpp"

namespace korvel {
namespace {

// Reads the file as raw bytes from the test page directory. A file that cannot be opened yields an
// empty string, which the test below rejects.
std::string read_source(std::string_view path) {
  std::ifstream in(std::string(KORVEL_TEST_PAGE_DIR) + std::string(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each entry must be smaller compressed than its source, carry the content type the serving rules
// give its path, and decompress to exactly the source bytes. The table lists the page before its
// script.
TEST(EmbeddedFiles, DecompressToTheSourceBytesWithTheirTypes) {
  const auto files = embedded_front_end();
  ASSERT_EQ(files.size(), 2u);
  for (const EmbeddedFile& file : files) {
    const std::string original = read_source(file.path);
    ASSERT_FALSE(original.empty()) << file.path;
    EXPECT_LT(file.compressed.size(), original.size()) << file.path;
    EXPECT_EQ(file.content_type, content_type_for(file.path));
    auto bytes = decompress(file);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, original) << file.path;
  }
  EXPECT_EQ(files[0].path, "/index.html");
  EXPECT_EQ(files[1].path, "/page_test.js");
}

TEST(EmbeddedFiles, DamagedDataIsAnError) {
  const EmbeddedFile& real = embedded_front_end()[0];
  constexpr std::array<unsigned char, 4> kGarbage{0xff, 0x00, 0x12, 0x34};
  // Each case copies the real entry and spoils one thing: foreign bytes, a recorded size off by
  // one in either direction, or the stream cut in half. The recorded size must match the output
  // exactly.
  const EmbeddedFile cases[] = {
      {real.path, real.content_type, kGarbage, real.size},
      {real.path, real.content_type, real.compressed, real.size - 1},
      {real.path, real.content_type, real.compressed, real.size + 1},
      {real.path, real.content_type, real.compressed.first(real.compressed.size() / 2), real.size},
  };
  for (const EmbeddedFile& damaged : cases) {
    auto bytes = decompress(damaged);
    EXPECT_FALSE(bytes.has_value()) << "size " << damaged.size << ", " << damaged.compressed.size()
                                    << " compressed bytes";
  }
}

}  // namespace
}  // namespace korvel
