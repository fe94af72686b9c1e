/*
 * Pins down the pure helpers behind a download, from naming its temporary file and adjusting URL
 * and header text to turning byte counts into progress figures. Most tests walk a table of cases
 * and stream the input into each failure message, so a failing row names itself. The tests share
 * no state.
 */
#include "download/download_math.hpp"

#include <gtest/gtest.h>

#include "platform/sha256.hpp"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// A digest is lowercased, every character that is not a letter or digit becomes an underscore, and
// the result is cut to 16 characters. Replacement is per code point, not per byte, so the two
// three-byte CJK characters give two underscores, not six.
TEST(DownloadMath, FileTagComesFromTheDigestOrTheAddress) {
  const std::string url = "https://r.example/pkg.exe";
  struct Case {
    std::optional<std::string> hash;
    std::string tag;
  };
  const std::vector<Case> cases{
      {"3F2A9C0D11E4B7A6FFFFFFFF", "3f2a9c0d11e4b7a6"},
      {"abc", "abc"},
      {"../../etc/passwd/x", "______etc_passwd"},
      {"校验sha256:ABCDEFGHIJKLMN", "__sha256_abcdefg"},
      {std::nullopt, platform::sha256_hex(url).substr(0, 16)},
  };
  for (const Case& c : cases) EXPECT_EQ(file_tag(c.hash, url), c.tag) << c.hash.value_or("<none>");
  // With no digest the tag hashes the whole address, so a changed query alone gives a new tag.
  EXPECT_NE(file_tag(std::nullopt, url), file_tag(std::nullopt, url + "?v=2"));
  EXPECT_EQ(temp_file_name("3f2a9c0d11e4b7a6"), "korvel-setup-3f2a9c0d11e4b7a6.exe.tmp");
}

// Any question mark already present, even a trailing one, means the parameter is joined with an
// ampersand. A negative time becomes 0.
TEST(DownloadMath, TimeParameterJoinsWithQuestionMarkOrAmpersand) {
  EXPECT_EQ(with_time_parameter("https://h/p.exe", 1700000000), "https://h/p.exe?t=1700000000");
  EXPECT_EQ(with_time_parameter("https://h/p.exe?v=1", 5), "https://h/p.exe?v=1&t=5");
  EXPECT_EQ(with_time_parameter("https://h/p?", 5), "https://h/p?&t=5");
  EXPECT_EQ(with_time_parameter("https://h/p", -20), "https://h/p?t=0");
}

// Only ASCII digits with an optional leading plus pass. 18446744073709551615 is the 64-bit
// maximum, so one more must fail rather than wrap.
TEST(DownloadMath, HeaderNumbersAreStrictDecimals) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
      {"1000", 1000},
      {"+5", 5},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"*", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"５", std::nullopt},
      {"5\t", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_decimal(text), value) << text;
}

// The text after the last slash, or the whole text when there is no slash, must pass the strict
// decimal rules, or the total is 0. That also covers the asterisk for an unknown length. The table
// also has a DEL byte before the slash giving 0, while a tab there does not.
TEST(DownloadMath, ContentRangeTotalIsTheTextAfterTheLastSlash) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases{
      {"bytes 500-999/1000", 1000},
      {"bytes 0-99/*", 0},
      {"bytes 0-99/ 1000", 0},
      {"bytes 0-99/1000 ", 0},
      {"1000", 1000},
      {"", 0},
      {"a/b/12", 12},
      {"bytes 0-99\x7f/1000", 0},
      {"bytes 0-99/1000\t", 0},
      {"bytes\t0-99/1000", 1000},
  };
  for (const auto& [text, total] : cases) EXPECT_EQ(content_range_total(text), total) << text;
}

TEST(DownloadMath, ExcerptNeverSplitsACharacter) {
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "错";  // 3 bytes each
  // 200 is not a multiple of 3, so the cut backs off to 66 whole characters, which is 198 bytes.
  EXPECT_EQ(utf8_prefix(chinese, 200), chinese.substr(0, 198));
  EXPECT_EQ(utf8_prefix(std::string(250, 'a'), 200), std::string(200, 'a'));
  EXPECT_EQ(utf8_prefix("short", 200), "short");
  // The four-byte character would span bytes 200 to 203, so none of it is kept.
  EXPECT_EQ(utf8_prefix(std::string(199, 'a') + "\xF0\x9F\x98\x80", 200), std::string(199, 'a'));
}

TEST(DownloadMath, StatusLineHasTheStandardPhrase) {
  EXPECT_EQ(status_line_text(404), "404 Not Found");
  EXPECT_EQ(status_line_text(416), "416 Range Not Satisfiable");
  EXPECT_EQ(status_line_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_line_text(599), "599 <unknown status code>");
}

// In the first row, 1 MiB in 1 s is 1.0 MiB/s, 1 of 4 MiB is 25 percent, and the 3 MiB left take 3
// s. Percent truncates (999 of 1000 is 99) and stops at 100. A zero total gives 0 percent and no
// ETA.
TEST(DownloadMath, ProgressArithmetic) {
  struct Case {
    std::uint64_t downloaded, total, since_last;
    std::chrono::nanoseconds elapsed;
    double speed_mbps;
    std::uint32_t percent, eta;
  };
  const std::vector<Case> cases{
      {1'048'576, 4'194'304, 1'048'576, 1s, 1.0, 25, 3},
      {500, 0, 500, 1s, 500.0 / 1048576, 0, 0},                          // no total
      {1100, 1000, 100, 1s, 100.0 / 1048576, 100, 0},                    // more than announced
      {999, 1000, 0, 1s, 0.0, 99, 0},                                    // no speed, no eta
      {10, 1000, 10, 0ns, 10.0 / 0.001 / 1048576, 1, 0},                 // elapsed held at 1 ms
      {1, 100'000'000'000'000, 1, 1s, 1.0 / 1048576, 0, 4'294'967'295},  // eta held at u32 max
  };
  for (const Case& c : cases) {
    const ProgressPayload p = compute_progress(c.downloaded, c.total, c.since_last, c.elapsed);
    EXPECT_DOUBLE_EQ(p.speed_mbps, c.speed_mbps) << c.downloaded;
    EXPECT_EQ(p.percent, c.percent) << c.downloaded;
    EXPECT_EQ(p.eta_seconds, c.eta) << c.downloaded;
    EXPECT_EQ(p.downloaded, c.downloaded);
    EXPECT_EQ(p.total, c.total);
  }
}

// 396,000,000 is exactly 99 percent of 400,000,000 and keeps 200 ms, and one byte more switches to
// 50 ms. An unknown total of 0 keeps 200 ms.
TEST(DownloadMath, ReportIntervalShortensPastNinetyNinePercent) {
  EXPECT_EQ(report_interval(396'000'000, 400'000'000), 200ms);
  EXPECT_EQ(report_interval(396'000'001, 400'000'000), 50ms);
  EXPECT_EQ(report_interval(5'000'000'000, 0), 200ms);
  EXPECT_EQ(report_interval(100, 100), 50ms);
  EXPECT_EQ(report_interval(~0ull, ~0ull), 50ms);  // no overflow in the threshold
}

}  // namespace
}  // namespace korvel
