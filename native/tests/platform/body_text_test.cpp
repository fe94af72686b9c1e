/*
 * Checks how a response body becomes UTF-8 text. charset_parameter pulls the charset value out of
 * a Content-Type header. decode_body_text chooses a decoder by byte-order mark first, then that
 * charset, then UTF-8. Malformed input is replaced with U+FFFD rather than rejected, so every case
 * states the exact output bytes.
 */
#include "platform/body_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvel::platform {
namespace {

using namespace std::string_literals;

TEST(CharsetParameter, ReadsTheParameterWhereverItIs) {
  struct Case {
    const char* content_type;
    std::optional<std::string> expected;
  };
  // The parameter name matches case-insensitively but only as a whole word, so charsets is
  // skipped. Spaces around the equals sign and quotes around the value are removed. An empty
  // quoted value gives an empty string, not nullopt, and a trailing semicolon is tolerated.
  const Case cases[] = {
      {"application/json", std::nullopt},
      {"", std::nullopt},
      {"application/json; charset=utf-8", "utf-8"},
      {"application/json;CHARSET=GBK", "GBK"},
      {"text/plain; format=flowed; Charset = \"UTF-16\" ", "UTF-16"},
      {"text/plain; charset=\"\"", ""},
      {"text/plain; charsets=gbk; x=1", std::nullopt},
      {"text/plain; x=\"a\"; charset=latin1;", "latin1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(charset_parameter(c.content_type), c.expected) << c.content_type;
  }
}

TEST(DecodeBodyText, DecodesByMarkThenCharsetThenUtf8) {
  struct Case {
    const char* name;
    std::string body;
    const char* content_type;
    std::string expected;
  };
  const std::string zhong_utf8 = "\xE4\xB8\xAD";  // U+4E2D
  // UTF-8 form of the replacement character that every malformed part in these cases turns into.
  const std::string fffd = "\xEF\xBF\xBD";
  // The s-suffixed bodies keep their embedded NUL bytes; building them from a plain char pointer
  // would stop at the first NUL. Only one leading mark is consumed, and a mark outranks the
  // charset parameter. A bare utf-16 label means little-endian. latin1 and us-ascii labels decode
  // as windows-1252, whose undefined byte stays a character rather than U+FFFD. An unknown label
  // falls back to UTF-8, and a truncated or invalid multibyte sequence costs one replacement.
  const Case cases[] = {
      {"no charset is UTF-8", "a" + zhong_utf8, "application/json", "a" + zhong_utf8},
      {"UTF-8 mark consumed", "\xEF\xBB\xBF{}", "application/json", "{}"},
      {"only the first UTF-8 mark consumed", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "", "\xEF\xBB\xBF{}"},
      {"UTF-16LE mark beats the charset", "\xFF\xFE{\0-N}\0"s, "text/plain; charset=gbk",
       "{" + zhong_utf8 + "}"},
      {"UTF-16BE mark", "\xFE\xFF\0{N-\0}"s, "", "{" + zhong_utf8 + "}"},
      {"UTF-8 mark beats a UTF-16 charset",
       "\xEF\xBB\xBF"
       "ab",
       "text/plain; charset=utf-16be", "ab"},
      {"utf-16 alone is little-endian", "a\0b\0"s, "text/plain; charset=UTF-16", "ab"},
      {"utf-16be", "\0a\0b"s, "text/plain; charset=\"utf-16BE\"", "ab"},
      {"UTF-16 pair", "\x3D\xD8\x00\xDE"s, "text/plain; charset=utf-16le", "\xF0\x9F\x98\x80"},
      {"UTF-16 lone surrogate and odd byte",
       "\x00\xD8"
       "a\0z"s,
       "text/plain; charset=utf-16le", fffd + "a" + fffd},
      {"malformed UTF-8", "a\xC3(\xFF", "text/plain; charset=utf-8", "a" + fffd + "(" + fffd},
      {"unknown charset is UTF-8", zhong_utf8, "text/plain; charset=x-unknown", zhong_utf8},
      {"GBK", "{\xD6\xD0\xCE\xC4}", "application/json; charset=gbk", "{\xE4\xB8\xAD\xE6\x96\x87}"},
      {"GB2312 alias", "\xD6\xD0", "text/plain; charset=GB2312", zhong_utf8},
      {"GB18030 four-byte", "\x81\x30\x81\x30", "text/plain; charset=gb18030", "\xC2\x80"},
      {"GBK malformed byte",
       "\xD6\xD0\xFF"
       "a",
       "text/plain; charset=gbk", zhong_utf8 + fffd + "a"},
      {"GBK truncated at the end", "a\xD6", "text/plain; charset=gbk", "a" + fffd},
      {"latin1 is windows-1252", "caf\xE9 \x80", "text/plain; charset=ISO-8859-1",
       "caf\xC3\xA9 \xE2\x82\xAC"},
      {"windows-1252 undefined byte", "\x81", "text/plain; charset=windows-1252", "\xC2\x81"},
      {"ascii label is windows-1252", "\x93q\x94", "text/plain; charset=us-ascii",
       "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"Big5", "\xA4\xA4", "text/plain; charset=big5", zhong_utf8},
      {"Shift_JIS", "\x92\x86", "text/plain; charset=Shift_JIS", zhong_utf8},
      {"EUC-KR", "\xB0\xA1", "text/plain; charset=euc-kr", "\xEA\xB0\x80"},
      {"empty body", "", "text/plain; charset=gbk", ""},
  };
  // Each case carries a name so a failure reports which rule broke.
  for (const Case& c : cases) {
    EXPECT_EQ(decode_body_text(c.body, c.content_type), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvel::platform
