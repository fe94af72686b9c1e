/*
 * Tests the update manifest path. interpret_manifest turns manifest text into an optional
 * ReleaseInfo. fetch_manifest requests /updates/manifest.json from the release origin over HTTPS,
 * decodes the body and interprets it. Results are compared as JSON through result_json, so every
 * expected value is either a release record or nullptr. The FetchManifest fixture owns one test
 * server and builds options with a fixed clock; some tests start their own servers and point the
 * options there instead. The last test runs the command-line driver as a child process.
 */
#include "release/manifest.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/https_test_server.hpp"

namespace korvel {
namespace {

using testing::HttpsTestServer;
using testing::ScriptedResponse;
using namespace std::chrono_literals;
using namespace std::string_literals;

// A missing release becomes JSON null, so one equality covers both outcomes.
Json result_json(const std::optional<ReleaseInfo>& info) { return info ? info->to_json() : Json(nullptr); }

// A manifest whose Windows package members are `windows` (JSON object members).
std::string manifest_with(const std::string& windows,
                          const std::string& latest_extra = R"("version":"3.9.60")") {
  // For windows given as "a":1 the result is
  // {"latest":{"version":"3.9.60","platforms":{"windows":{"a":1}}}}. latest_extra replaces the
  // version member, so a case can change or drop it.
  return R"({"latest":{)" + latest_extra + R"(,"platforms":{"windows":{)" + windows + "}}}}";
}

// Holds members the reader must ignore (schema, date, signature and the mac entry) beside the ones
// it reads.
const std::string kFullManifest =
    R"({"schema":2,"latest":{"version":"3.9.60","release_notes":"修复若干问题","date":"2026-01-01",)"
    R"("platforms":{"mac":{"download_url":"https://r.example/k.dmg"},)"
    R"("windows":{"download_url":"https://r.example/k.exe","checksum":"sha256:ABC123",)"
    R"("file_size":400000000,"signature":"x"}}}})";
// What kFullManifest yields: the sha256: prefix is stripped from checksum, file_size becomes size,
// and release_notes becomes notes.
const Json kFullRelease = Json::parse(
    R"({"url":"https://r.example/k.exe","hash":"ABC123","version":"3.9.60","size":400000000,"notes":"修复若干问题"})");

// Every reduced manifest shares this URL and version. Size 0 and an empty hash are what an absent
// or rejected member produces.
Json release(const std::string& hash, std::uint64_t size, const std::string& notes = "") {
  return ReleaseInfo{"https://r.example/k.exe", hash, "3.9.60", size, notes}.to_json();
}

struct InterpretCase {
  const char* name;
  std::string text;
  Json expected;
};

TEST(InterpretManifest, FollowsTheLookupRules) {
  // The only windows member a release needs; most cases add others to it.
  const std::string url = R"("download_url":"https://r.example/k.exe")";
  // The hash is kept only from a string checksum starting with lower-case sha256:, with the rest
  // copied unchanged. Size is kept only from a non-negative integer that fits 64 bits. A bad
  // checksum, file_size or release_notes blanks just that field. A non-string version or
  // download_url, an empty URL, or a wrong shape at any level gives no release. Leading U+FEFF
  // marks may repeat before white space; a mark after white space, trailing text or a second value
  // rejects the text.
  const InterpretCase cases[] = {
      {"full manifest, other platforms and members ignored", kFullManifest, kFullRelease},
      {"checksum without prefix", manifest_with(url + R"(,"checksum":"ABC123")"), release("", 0)},
      {"upper-case prefix", manifest_with(url + R"(,"checksum":"SHA256:abc")"), release("", 0)},
      {"prefix alone", manifest_with(url + R"(,"checksum":"sha256:")"), release("", 0)},
      {"digest kept unchanged", manifest_with(url + R"(,"checksum":"sha256: aB-z ")"), release(" aB-z ", 0)},
      {"checksum not a string", manifest_with(url + R"(,"checksum":123)"), release("", 0)},
      {"file_size as string", manifest_with(url + R"(,"file_size":"400")"), release("", 0)},
      {"file_size negative", manifest_with(url + R"(,"file_size":-1)"), release("", 0)},
      {"file_size fractional", manifest_with(url + R"(,"file_size":1.5)"), release("", 0)},
      {"file_size at the 64-bit limit", manifest_with(url + R"(,"file_size":18446744073709551615)"),
       release("", 18446744073709551615ull)},
      {"file_size beyond 64 bits", manifest_with(url + R"(,"file_size":18446744073709551616)"),
       release("", 0)},
      {"notes not a string", manifest_with(url, R"("version":"3.9.60","release_notes":7)"), release("", 0)},
      {"version a number", manifest_with(url, R"("version":3)"), nullptr},
      {"version missing", manifest_with(url, R"("name":"3.9.60")"), nullptr},
      {"version only at the top", R"({"version":"1","latest":{"platforms":{"windows":{)" + url + "}}}}",
       nullptr},
      {"download_url empty", manifest_with(R"("download_url":"","checksum":"sha256:a","file_size":1)"),
       nullptr},
      {"download_url missing", manifest_with(R"("checksum":"sha256:a")"), nullptr},
      {"download_url not a string", manifest_with(R"("download_url":["https://r.example/k.exe"])"), nullptr},
      {"windows missing", R"({"latest":{"version":"1","platforms":{"mac":{)" + url + "}}}}", nullptr},
      {"windows not an object", R"({"latest":{"version":"1","platforms":{"windows":"x"}}})", nullptr},
      {"platforms missing", R"({"latest":{"version":"1","windows":{)" + url + "}}}", nullptr},
      {"latest not an object", R"({"latest":["3.9.60"]})", nullptr},
      {"top level an array", "[" + kFullManifest + "]", nullptr},
      {"top level null", "null", nullptr},
      {"empty text", "", nullptr},
      {"not JSON", "<html>503</html>", nullptr},
      {"trailing garbage", kFullManifest + "x", nullptr},
      {"two values", kFullManifest + " {}", nullptr},
      {"marks, blank lines and spaces around", "\uFEFF\uFEFF\r\n\n \t" + kFullManifest + " \n\u3000",
       kFullRelease},
      {"mark after white space", " \uFEFF" + kFullManifest, nullptr},
  };
  for (const InterpretCase& c : cases) {
    EXPECT_EQ(result_json(interpret_manifest(c.text)), c.expected) << c.name;
  }
}

TEST(ReleaseInfo, SerialisesInTheFixedKeyOrder) {
  // Comparing dumped strings, not Json values, checks that to_json writes the keys in this fixed
  // order as well as the values.
  EXPECT_EQ(kFullRelease.dump(),
            ReleaseInfo({"https://r.example/k.exe", "ABC123", "3.9.60", 400000000, "修复若干问题"})
                .to_json()
                .dump());
  // A default record still writes every member, empty or zero, rather than leaving any out.
  EXPECT_EQ(ReleaseInfo{}.to_json().dump(), R"({"url":"","hash":"","version":"","size":0,"notes":""})");
}

class FetchManifest : public ::testing::Test {
 protected:
  // The clock callback returns now; the default shows up in the request target as t=1700000000.
  ManifestOptions options(std::int64_t now = 1'700'000'000) const {
    ManifestOptions o;
    o.release_origin = server_.origin();
    o.ca_file = HttpsTestServer::ca_file();
    // now is captured by value, so the callback stays valid after this function returns.
    o.unix_seconds = [now] { return now; };
    return o;
  }
  Json fetch() const { return result_json(fetch_manifest(options())); }
  // A queued response repeats until another is queued, so one serve call covers every later fetch
  // in a test.
  void serve(ScriptedResponse response) { server_.enqueue("/updates/manifest.json", std::move(response)); }

  HttpsTestServer server_;
};

TEST_F(FetchManifest, AsksForTheManifestWithTheTimeAndNoHeadersOfItsOwn) {
  serve({.headers = {{"Content-Type", "application/json"}}, .body = kFullManifest});
  EXPECT_EQ(fetch(), kFullRelease);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The query carries the clock's seconds. Accept comes from the client itself, and fetch_manifest
  // adds no User-Agent or Accept-Encoding.
  EXPECT_EQ(requests[0].target, "/updates/manifest.json?t=1700000000");
  EXPECT_EQ(requests[0].header("accept"), "*/*");
  EXPECT_EQ(requests[0].header("user-agent"), std::nullopt);
  EXPECT_EQ(requests[0].header("accept-encoding"), std::nullopt);
}

TEST_F(FetchManifest, TimeQueryIsZeroBeforeTheEpochAndTheSystemClockByDefault) {
  serve({.body = kFullManifest});
  // A time one day before the epoch is sent as t=0 rather than a negative number.
  EXPECT_EQ(result_json(fetch_manifest(options(-86'400))), kFullRelease);
  ManifestOptions system_clock = options();
  system_clock.unix_seconds = nullptr;
  // Taken before the fetch, so the time sent must lie between this and a minute later; the minute
  // allows for a slow run.
  const auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_EQ(result_json(fetch_manifest(system_clock)), kFullRelease);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, "t=0");
  // The query has the form t=<seconds>; substr(2) drops the t=.
  const long long sent = std::stoll(requests[1].query.substr(2));
  EXPECT_GE(sent, before);
  EXPECT_LE(sent, before + 60);
}

struct BodyCase {
  const char* name;
  std::string body;
  std::string content_type;
  Json expected;
};

// Prepends a UTF-16LE mark and follows each byte with a zero byte, which is valid UTF-16LE only
// for ASCII input.
std::string utf16le_with_mark(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += {c, '\0'};
  return out;
}

TEST_F(FetchManifest, DecodesAndInterpretsServedBodies) {
  const std::string url = R"("download_url":"https://r.example/k.exe")";
  const std::string gbk_manifest =
      manifest_with(url, "\"version\":\"3.9.60\",\"release_notes\":\"\xD0\xDE\xB8\xB4\"");  // 修复 in GBK
  // Bodies are decoded by mark and then by the Content-Type charset before interpretation.
  // Trailing white space alone is accepted, so the null for the last case comes from its body
  // exceeding 5 MiB.
  const BodyCase cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" + kFullManifest, "application/json", kFullRelease},
      {"marks and blank lines", "\uFEFF\uFEFF\n\r\n  " + kFullManifest + "\n\n", "application/json",
       kFullRelease},
      {"UTF-16 with mark", utf16le_with_mark(manifest_with(url)), "application/json", release("", 0)},
      {"GBK", gbk_manifest, "application/json; charset=gbk", release("", 0, "修复")},
      {"checksum without prefix", manifest_with(url + R"(,"checksum":"abc","file_size":12)"), "",
       release("", 12)},
      {"file_size fractional", manifest_with(url + R"(,"checksum":"sha256:abc","file_size":1.5)"), "",
       release("abc", 0)},
      {"version a number", manifest_with(url, R"("version":3.9)"), "", nullptr},
      {"download_url empty", manifest_with(R"("download_url":"","checksum":"sha256:a")"), "", nullptr},
      {"larger than any manifest", kFullManifest + std::string(5 * 1024 * 1024, ' '), "", nullptr},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsTestServer server;
    ManifestOptions o = options();
    o.release_origin = server.origin();
    server.enqueue("/updates/manifest.json", {.headers = {{"Content-Type", c.content_type}}, .body = c.body});
    EXPECT_EQ(result_json(fetch_manifest(o)), c.expected);
  }
}

TEST_F(FetchManifest, ErrorStatusGivesNullWithoutReadingTheBody) {
  for (const int status : {404, 500}) {
    SCOPED_TRACE(status);
    HttpsTestServer server;
    ManifestOptions o = options();
    o.release_origin = server.origin();
    // A valid manifest behind the error status, sent slowly enough that
    // reading it would show in the byte count.
    const std::string body = kFullManifest + std::string(3 * 1024 * 1024, ' ');
    server.enqueue("/updates/manifest.json",
                   {.status = status, .body = body, .piece_size = 32 * 1024, .piece_delay = 2ms});
    // The body behind the error status is a valid manifest, yet the result is still null.
    EXPECT_EQ(result_json(fetch_manifest(o)), nullptr);
    EXPECT_LT(server.body_bytes_sent(), body.size() / 2);
  }
}

TEST_F(FetchManifest, RedirectsAreFollowedOnlyWithinHttps) {
  HttpsTestServer plain(HttpsTestServer::Scheme::kPlainHttp);
  plain.enqueue("/m.json", {.body = kFullManifest});
  HttpsTestServer mirror;
  mirror.enqueue("/m.json", {.status = 302, .headers = {{"Location", "/final.json"}}});
  mirror.enqueue("/final.json", {.body = kFullManifest});

  // The 301 leads to another https origin, whose 302 uses a relative Location. Both hops are
  // followed, so the mirror sees two requests.
  serve({.status = 301, .headers = {{"Location", mirror.url("/m.json")}}});
  EXPECT_EQ(fetch(), kFullRelease);
  EXPECT_EQ(mirror.requests().size(), 2u);

  // The new 302 follows the repeated 301 in the queue. It points at plain http, which is not
  // followed, so the plain server sees nothing.
  serve({.status = 302, .headers = {{"Location", plain.url("/m.json")}}});
  EXPECT_EQ(fetch(), nullptr);
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(FetchManifest, TransportFailuresGiveNull) {
  serve({.body = kFullManifest});
  ManifestOptions without_ca = options();
  // Without the test CA the handshake fails before any request is recorded. The same queued
  // response then succeeds once the CA is back.
  without_ca.ca_file.reset();
  EXPECT_EQ(result_json(fetch_manifest(without_ca)), nullptr);
  EXPECT_TRUE(server_.requests().empty());  // refused during the handshake
  EXPECT_EQ(fetch(), kFullRelease);

  ManifestOptions refused = options();
  {
    // Destroyed at the end of this block, leaving an origin where nothing listens.
    HttpsTestServer gone;
    refused.release_origin = gone.origin();
  }
  EXPECT_EQ(result_json(fetch_manifest(refused)), nullptr);

  // A body cut after 40 bytes yields null, not a partial release.
  serve({.body = kFullManifest, .cut_after = 40});
  EXPECT_EQ(fetch(), nullptr);
}

TEST_F(FetchManifest, ServerThatNeverAnswersGivesNullAfterTheTotalLimit) {
  serve({.stall = true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch(), nullptr);
  // A stalled server only gives up when the client's total limit runs out, so the call takes at
  // least nine seconds; the request still reached the server once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
  EXPECT_EQ(server_.requests().size(), 1u);
}

// Runs the command-line driver and returns its standard output and exit status.
std::pair<std::string, int> run_driver(const std::string& origin) {
  // The driver path comes from the environment. Without it the returned pair never matches, so the
  // test fails rather than passing silently.
  const char* cli = std::getenv("KORVEL_CLI");
  if (cli == nullptr) return {"KORVEL_CLI is not set", -1};
  // The driver runs through the shell via popen, given this server's origin and CA file, and
  // prints the result of its fetch_manifest command.
  const std::string command = "'" + std::string(cli) + "' --release-origin '" + origin + "' --ca-file '" +
                              HttpsTestServer::ca_file().string() + "' invoke fetch_manifest";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"popen failed", -1};
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return {out, ::pclose(pipe)};
}

TEST_F(FetchManifest, DriverPrintsTheReleaseOrNull) {
  serve({.body = kFullManifest});
  // One output line: the release wrapped in an ok member, with the same key order as to_json.
  EXPECT_EQ(run_driver(server_.origin()),
            std::make_pair(R"({"ok":{"url":"https://r.example/k.exe","hash":"ABC123","version":"3.9.60",)"
                           R"("size":400000000,"notes":"修复若干问题"}})"
                           "\n"s,
                           0));
  EXPECT_EQ(server_.requests().at(0).path, "/updates/manifest.json");

  serve({.status = 404});
  // An error status still exits with status 0 and prints ok as null.
  EXPECT_EQ(run_driver(server_.origin()), std::make_pair(R"({"ok":null})"
                                                         "\n"s,
                                                         0));
}

}  // namespace
}  // namespace korvel
