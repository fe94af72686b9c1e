/*
 * Checks the UTF-8 validator and its lossy repair, and the UTF-16 to UTF-8 conversion, against
 * tables of well-formed and ill-formed input.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

TEST(Utf8, ValidatesAndRepairsWithOneReplacementPerIllFormedPart) {
  struct Case {
    std::string input;
    bool valid;
    std::string repaired;
  };
  // The repaired strings fix how many U+FFFD each bad part costs. The overlong, surrogate and
  // too-large forms get one per byte. A valid lead followed by a short run gets just one, whether
  // the end of input or an ASCII byte cuts it.
  const std::vector<Case> cases{
      {"", true, ""},
      {"abc", true, "abc"},
      {"许可", true, "许可"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       false,
       "a\uFFFD"
       "b"},
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xE8\xAE", false, "\uFFFD"},                  // truncated at the end
      {"\xE8\xAE"
       "x",
       false,
       "\uFFFD"
       "x"},
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.input), c.valid) << c.input;
    EXPECT_EQ(utf8_lossy(c.input), c.repaired) << c.input;
  }
}

TEST(Utf16, DecodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(utf16_to_utf8(u"Korvel助手"), "Korvel助手");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD83D, u'b'}),
            "a\uFFFD"
            "b");
  // A low surrogate before a high one is not a pair, so each is replaced on its own.
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDE00, 0xD83D}), "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace korvel::platform
