/*
 * Tests download_installer end to end against a local HTTPS server. Each test scripts responses,
 * then checks the state events the recording handle captured, the requests the server saw, and the
 * temporary and final files under a scratch TMPDIR. The fixture fixes the Unix time so request
 * targets are exact, records pauses instead of sleeping, and drives a fake steady clock that
 * advances tick_ per reading, which governs progress throttling. Partial files are named by
 * temp_file_name(file_tag(hash, url)), so tests can seed or inspect them around each call.
 */
#include "download/download_job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "download/download_math.hpp"
#include "main/payloads.hpp"
#include "platform/file_ops.hpp"
#include "platform/sha256.hpp"
#include "support/cli_runner.hpp"
#include "support/https_test_server.hpp"
#include "support/recording_handle.hpp"
#include "support/scratch.hpp"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;

// A fixed-seed xorshift sequence fills the package, so a given size always gives the same bytes.
std::string package_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  return bytes;
}

// Serves `package` the way a release server does: 206 for a satisfiable
// range, 416 past its end, 200 otherwise.
std::function<ScriptedResponse(const RecordedRequest&)> range_server(std::string package) {
  return [package = std::move(package)](const RecordedRequest& request) {
    const auto range = request.header("Range");
    if (!range) return ScriptedResponse{.body = package};
    // substr(6) skips "bytes=", so "bytes=5000000-" gives 5000000; the open end is ignored.
    const std::uint64_t from = std::stoull(range->substr(6));
    const std::string total = std::to_string(package.size());
    if (from >= package.size()) {
      return ScriptedResponse{.status = 416, .headers = {{"Content-Range", "bytes */" + total}}};
    }
    return ScriptedResponse{
        .status = 206,
        .headers = {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                          std::to_string(package.size() - 1) + "/" + total}},
        .body = package.substr(from)};
  };
}

using States = std::vector<std::pair<std::string, std::string>>;

class DownloadJob : public ::testing::Test {
 protected:
  DownloadJob() {
    options_.ca_file = HttpsTestServer::ca_file();
    // The fixed clock makes every request target end in t=1700000000.
    options_.unix_seconds = [] { return std::int64_t{1700000000}; };
    // Pauses are recorded rather than slept, so tests can assert the durations asked for.
    options_.pause = [this](std::chrono::milliseconds d) { pauses_.push_back(d); };
    // The nth reading, counting from 0, returns clock_start_ + tick_ * n; with tick_ at zero the
    // clock never moves.
    options_.now = [this] { return clock_start_ + tick_ * ticks_++; };
  }

  Result<void> download(std::optional<std::string> url, std::optional<std::string> hash = std::nullopt) {
    return download_installer(app_, std::move(url), std::move(hash), options_);
  }
  // The states emitted since the first `skip` ones.
  States states_since(std::size_t skip) const {
    const States all = states();
    // Events pile up on app_ across calls, so loops slice off the ones from earlier iterations.
    return States(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end());
  }
  States states() const {
    States out;
    for (const Json& p : app_.payloads(kDownloadStateEvent)) out.emplace_back(p["status"], p["message"]);
    return out;
  }
  std::filesystem::path temp_file(const std::optional<std::string>& hash, const std::string& url) const {
    return tmp_ / temp_file_name(file_tag(hash, url));
  }
  std::filesystem::path final_file() const { return tmp_ / "korvel-setup.exe"; }

  // The test CA lives for the whole process: make it before TMPDIR moves to
  // a directory that each test removes.
  std::filesystem::path ca_file_ = HttpsTestServer::ca_file();
  // Members initialise in declaration order, so the scratch directory exists before TMPDIR is
  // pointed at it, and the job writes its files there.
  testing::ScratchDir tmp_;
  testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  HttpsTestServer server_;
  testing::RecordingHandle app_;
  DownloadOptions options_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::chrono::steady_clock::time_point clock_start_{};
  std::chrono::nanoseconds tick_{0};  // how far the clock moves per reading
  int ticks_ = 0;
};

// Expected status and message pairs shared by several tests.
const std::pair<std::string, std::string> kStarted{"downloading", "正在下载安装包...（已下载 0 MB）"};
const std::pair<std::string, std::string> kCheckingSize{"verifying", "正在校验文件大小..."};
const std::pair<std::string, std::string> kCheckingDigest{"verifying", "正在校验文件完整性..."};
const std::pair<std::string, std::string> kComplete{"complete", "下载完成"};

// On a fresh download there is one request with no Range, identity encoding and no User-Agent. The
// size from Content-Length is checked, and one 500 ms pause is recorded.
TEST_F(DownloadJob, FreshDownloadIsRequestedPlainlyMovedAndCheckedBySize) {
  const std::string package = package_bytes(300'000);
  server_.set_handler(range_server(package));
  const std::string url = server_.url("/pkg.exe");
  ASSERT_TRUE(download(url).has_value());

  EXPECT_EQ(states(), (States{kStarted, kCheckingSize, kComplete}));
  EXPECT_EQ(testing::read_file(final_file()), package);
  EXPECT_FALSE(std::filesystem::exists(temp_file(std::nullopt, url)));
  EXPECT_EQ(pauses_, (std::vector{500ms}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/pkg.exe?t=1700000000");
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  EXPECT_FALSE(requests[0].header("Range").has_value());
  EXPECT_FALSE(requests[0].header("User-Agent").has_value());
}

TEST_F(DownloadJob, ResumesFromThePartialFileAndChecksTheDigestCaseInsensitively) {
  const std::string package = package_bytes(5'200'000);
  std::string digest = platform::sha256_hex(package);
  // Upper-casing the digest shows that the comparison ignores case.
  for (char& c : digest) c = static_cast<char>(std::toupper(c));
  server_.set_handler(range_server(package));
  const std::string url = server_.url("/pkg.exe?channel=stable");
  testing::write_file(temp_file(digest, "ignored: the digest names the file"), package.substr(0, 5'000'000));

  ASSERT_TRUE(download(url, digest).has_value());
  // 5 000 000 bytes already present are reported as 4 MB: 5 000 000 / 1 048 576 is about 4.77,
  // rounded down.
  EXPECT_EQ(states(),
            (States{{"downloading", "正在下载安装包...（已下载 4 MB）"}, kCheckingDigest, kComplete}));
  // The resume starts at the partial size. The t parameter joins with & because the url already
  // has a query.
  EXPECT_EQ(server_.requests().at(0).header("Range"), "bytes=5000000-");
  EXPECT_EQ(server_.requests().at(0).target, "/pkg.exe?channel=stable&t=1700000000");
  // Only the 200 000 missing bytes cross the wire.
  EXPECT_EQ(server_.body_bytes_sent(), 200'000u);
  EXPECT_EQ(testing::read_file(final_file()), package);
}

TEST_F(DownloadJob, TotalComesFromContentRangeOrContentLength) {
  const std::string package = package_bytes(1000);
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    bool size_checked;
  };
  // Only a plain numeric total after the slash counts. With "*", a total preceded by a space, or a
  // 206 without Content-Range, the size check is skipped.
  const std::vector<Case> cases{
      {{{"Content-Range", "bytes 500-999/1000"}}, true},
      {{{"Content-Range", "bytes 500-999/*"}}, false},
      {{{"Content-Range", "bytes 500-999/ 1000"}}, false},
      {{}, false},
  };
  const std::string url = server_.url("/pkg.exe");
  for (const Case& c : cases) {
    testing::write_file(temp_file(std::nullopt, url), package.substr(0, 500));
    server_.enqueue("/pkg.exe", {.status = 206, .headers = c.headers, .body = package.substr(500)});
    const std::size_t before = states().size();
    ASSERT_TRUE(download(url).has_value());
    const States seen = states_since(before);
    // 500 bytes already present round down to 0 MB.
    const States expected =
        c.size_checked ? States{{"downloading", "正在下载安装包...（已下载 0 MB）"}, kCheckingSize, kComplete}
                       : States{{"downloading", "正在下载安装包...（已下载 0 MB）"}, kComplete};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(testing::read_file(final_file()), package);
  }
}

// A 200 answer to a ranged request throws away the 150 000 junk bytes, so the final file still
// equals the package.
TEST_F(DownloadJob, OkAnswerToARangeRequestStartsOverFromZero) {
  const std::string package = package_bytes(200'000);
  server_.enqueue("/pkg.exe", {.body = package});
  const std::string url = server_.url("/pkg.exe");
  testing::write_file(temp_file(std::nullopt, url), std::string(150'000, 'x'));
  ASSERT_TRUE(download(url).has_value());
  EXPECT_EQ(server_.requests().back().header("Range"), "bytes=150000-");
  EXPECT_EQ(testing::read_file(final_file()), package);
}

TEST_F(DownloadJob, ErrorStatusesReportTheirPageAndLeaveThePartialFileAlone) {
  const std::string package = package_bytes(4000);
  const std::string url = server_.url("/pkg.exe");
  std::string chinese_page;
  for (int i = 0; i < 100; ++i) chinese_page += "错";
  struct Case {
    std::string partial;  // temporary file before the call
    ScriptedResponse response;
    std::string message;
  };
  // In each case the partial file must survive unchanged. The cases are a complete partial
  // answered by 416, an HTML page whose message is cut to 198 bytes (66 three-byte characters), a
  // gbk body decoded by its charset, and an unknown status with its placeholder reason.
  const std::vector<Case> cases{
      {package,
       {.status = 416, .body = "range not satisfiable"},
       "服务器返回错误 (416 Range Not Satisfiable): range not satisfiable"},
      {"",
       {.status = 500, .headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = chinese_page},
       "服务器返回错误 (500 Internal Server Error): " + chinese_page.substr(0, 198)},
      {"",
       {.status = 404, .headers = {{"Content-Type", "text/plain; charset=gbk"}}, .body = "\xB4\xED"},
       "服务器返回错误 (404 Not Found): 错"},
      {"", {.status = 599, .body = ""}, "服务器返回错误 (599 <unknown status code>): "},
  };
  for (const Case& c : cases) {
    testing::write_file(temp_file(std::nullopt, url), c.partial);
    server_.enqueue("/pkg.exe", c.response);
    const auto result = download(url);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(states().back(), (std::pair<std::string, std::string>{"error", c.message}));
    EXPECT_EQ(testing::read_file(temp_file(std::nullopt, url)), c.partial);
    EXPECT_FALSE(std::filesystem::exists(final_file()));
  }
}

TEST_F(DownloadJob, BrokenConnectionIsReportedAndTheNextCallResumes) {
  const std::string package = package_bytes(300'000);
  const std::string url = server_.url("/pkg.exe");
  // cut_after drops the connection after 100 000 body bytes, which stay in the partial file for
  // the next call to resume.
  server_.enqueue("/pkg.exe", {.body = package, .cut_after = 100'000});
  const auto first = download(url);
  ASSERT_FALSE(first.has_value());
  EXPECT_TRUE(first.error().starts_with("下载中断: ")) << first.error();
  EXPECT_EQ(states().back(), (std::pair<std::string, std::string>{"error", first.error()}));
  EXPECT_EQ(std::filesystem::file_size(temp_file(std::nullopt, url)), 100'000u);

  server_.enqueue("/pkg.exe", ScriptedResponse{.status = 206,
                                               .headers = {{"Content-Range", "bytes 100000-299999/300000"}},
                                               .body = package.substr(100'000)});
  ASSERT_TRUE(download(url).has_value());
  EXPECT_EQ(server_.requests().back().header("Range"), "bytes=100000-");
  EXPECT_EQ(testing::read_file(final_file()), package);
}

TEST_F(DownloadJob, NoResponseIsANetworkFailure) {
  for (const std::string& url : {std::string("https://127.0.0.1:1/pkg.exe"),
                                 std::string("http://127.0.0.1:1/pkg.exe"), std::string("")}) {
    const auto result = download(url);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("网络请求失败: ")) << result.error();
    EXPECT_TRUE(result.error().ends_with("（请检查网络连接或 URL 是否正确）")) << result.error();
    EXPECT_EQ(states().back(), (std::pair<std::string, std::string>{"error", result.error()}));
  }
}

TEST_F(DownloadJob, DigestMismatchDeletesTheFileWithoutAnErrorEvent) {
  const std::string package = package_bytes(10'000);
  const std::string digest = platform::sha256_hex(package);
  server_.set_handler(range_server(package));
  const std::string url = server_.url("/pkg.exe");
  // A leading or trailing space, a sha256: prefix and a plainly wrong digest all mismatch, so the
  // expected hash is compared as given.
  for (const std::string& wrong : {" " + digest, digest + " ", "sha256:" + digest, std::string(64, '0')}) {
    const auto result = download(url, wrong);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "文件校验失败（SHA256 不匹配），请重新下载");
    // The last event is still the verifying state; the mismatch adds no error event.
    EXPECT_EQ(states().back(), kCheckingDigest);
    EXPECT_FALSE(std::filesystem::exists(final_file()));
    // The temporary file named by the wrong digest is deleted as well.
    EXPECT_FALSE(std::filesystem::exists(temp_file(wrong, url)));
  }
  // Nothing is left to resume: the next call starts from zero.
  ASSERT_TRUE(download(url, digest).has_value());
  EXPECT_FALSE(server_.requests().back().header("Range").has_value());
}

TEST_F(DownloadJob, DigestAloneDecidesWhenOneIsKnown) {
  const std::string package = package_bytes(2000);
  // No size stated at all: the digest still completes the job.
  server_.enqueue("/pkg.exe", {.body = package, .add_content_length = false});
  ASSERT_TRUE(download(server_.url("/pkg.exe"), platform::sha256_hex(package)).has_value());
  EXPECT_EQ(testing::read_file(final_file()), package);
}

TEST_F(DownloadJob, SizeCheckNamesBothNumbersAndCompletesWithoutATotal) {
  const std::string package = package_bytes(1000);
  const std::string url = server_.url("/pkg.exe");
  testing::write_file(temp_file(std::nullopt, url), package.substr(0, 500));
  server_.enqueue("/pkg.exe", {.status = 206,
                               .headers = {{"Content-Range", "bytes 500-998/1000"}},
                               .body = package.substr(500, 499)});
  const auto short_file = download(url);
  ASSERT_FALSE(short_file.has_value());
  // 499 of the 500 missing bytes arrive, leaving 999 bytes against the 1000 named by
  // Content-Range.
  EXPECT_EQ(short_file.error(), "文件大小校验失败：预期 1000 字节，实际 999 字节，请重新下载");
  EXPECT_EQ(states().back(), kCheckingSize);
  EXPECT_FALSE(std::filesystem::exists(final_file()));

  // A following 200 with no length restarts from zero and completes without a size check.
  server_.enqueue("/pkg.exe", {.body = package, .add_content_length = false});
  const std::size_t before = states().size();
  ASSERT_TRUE(download(url).has_value());
  EXPECT_EQ(states_since(before), (States{kStarted, kComplete}));
}

TEST_F(DownloadJob, FailedRenameFallsBackToACopy) {
  const std::string package = package_bytes(50'000);
  server_.set_handler(range_server(package));
  // With a rename that always fails, the job copies the file instead and announces the finishing
  // step before verifying.
  options_.rename_file = [](const auto&, const auto&) -> Result<void> {
    return fail("Invalid cross-device link (os error 18)");
  };
  const std::string url = server_.url("/pkg.exe");
  ASSERT_TRUE(download(url, platform::sha256_hex(package)).has_value());
  EXPECT_EQ(states(), (States{kStarted, {"downloading", "正在完成文件处理..."}, kCheckingDigest, kComplete}));
  EXPECT_EQ(testing::read_file(final_file()), package);
  EXPECT_FALSE(std::filesystem::exists(temp_file(platform::sha256_hex(package), url)));
}

TEST_F(DownloadJob, FileIsMovedOnlyHalfASecondAfterTheLastByte) {
  const std::string package = package_bytes(100'000);
  server_.set_handler(range_server(package));
  options_.pause = nullptr;  // the real pause
  std::chrono::steady_clock::time_point last_piece, moved;
  options_.now = [&] { return last_piece = std::chrono::steady_clock::now(); };  // read once per piece
  options_.rename_file = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
    moved = std::chrono::steady_clock::now();
    return platform::rename_replacing(from, to);
  };
  ASSERT_TRUE(download(server_.url("/pkg.exe")).has_value());
  // The gap between the last clock reading and the rename shows the half-second pause falls
  // between them.
  EXPECT_GE(moved - last_piece, 500ms);
  EXPECT_EQ(states().back(), kComplete);
}

TEST_F(DownloadJob, ProgressIsThrottledByTheClock) {
  // Eight pieces of 64 KiB, sent 2 ms apart.
  const std::string package = package_bytes(64 * 1024 * 8);
  server_.set_handler([&](const RecordedRequest&) {
    return ScriptedResponse{.body = package, .piece_size = 64 * 1024, .piece_delay = 2ms};
  });
  // A clock that never moves: the transfer ends within the interval, no event.
  ASSERT_TRUE(download(server_.url("/a.exe")).has_value());
  EXPECT_TRUE(app_.payloads(kDownloadProgressEvent).empty());

  tick_ = 300ms;  // every reading is 300 ms after the previous one
  ASSERT_TRUE(download(server_.url("/b.exe")).has_value());
  const auto progress = app_.payloads(kDownloadProgressEvent);
  ASSERT_FALSE(progress.empty());
  std::uint64_t previous = 0;
  // Every event repeats the total, and downloaded strictly grows, so no two events report the same
  // count.
  for (const Json& p : progress) {
    EXPECT_EQ(p["total"], package.size());
    EXPECT_GT(p["downloaded"].get<std::uint64_t>(), previous);
    previous = p["downloaded"];
    EXPECT_LE(p["percent"].get<int>(), 100);
  }
}

TEST_F(DownloadJob, FaultInsideTheJobIsReportedAsAbnormalEnd) {
  server_.set_handler(range_server(package_bytes(100)));
  // A pause that throws stands in for any exception inside the job. The call returns its text with
  // a prefix, while the event carries a fixed message.
  options_.pause = [](std::chrono::milliseconds) { throw std::runtime_error("timer failed"); };
  const auto result = download(server_.url("/pkg.exe"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "下载异常: timer failed");
  EXPECT_EQ(states().back(), (std::pair<std::string, std::string>{"error", "下载任务异常终止"}));
}

TEST_F(DownloadJob, SecondJobIsRefusedWhileOneRuns) {
  // Twenty pieces 50 ms apart keep the first job busy for about a second while the second call is
  // made.
  const std::string package = package_bytes(64 * 1024 * 20);
  server_.set_handler([&](const RecordedRequest&) {
    return ScriptedResponse{.body = package, .piece_size = 64 * 1024, .piece_delay = 50ms};
  });
  std::atomic<bool> first_ok{false};
  std::thread first([&] { first_ok = download(server_.url("/pkg.exe")).has_value(); });
  // Waiting for the first event ensures the first job is running before the second call.
  ASSERT_TRUE(app_.wait_for([](const auto& events) { return !events.empty(); }));
  testing::RecordingHandle other;
  const auto second = download_installer(other, server_.url("/pkg.exe"), std::nullopt, options_);
  first.join();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "已有下载任务正在进行，请等待其结束后再试");
  // The refused call emits nothing on its own handle.
  EXPECT_TRUE(other.events().empty());
  EXPECT_TRUE(first_ok);
  EXPECT_EQ(testing::read_file(final_file()), package);
}

TEST_F(DownloadJob, PartialFileHeldByAnotherWriterIsLeftAlone) {
  const std::string package = package_bytes(10'000);
  server_.set_handler(range_server(package));
  const std::string url = server_.url("/pkg.exe");
  testing::write_file(temp_file(std::nullopt, url), "partial");
  // Another copy of the program writing the same partial file.
  auto other = platform::FileWriter::open(temp_file(std::nullopt, url), platform::FileWriter::Mode::kAppend);
  ASSERT_TRUE(other.has_value());
  // The server ignores Range and answers 200, so the job would have to restart a partial file
  // another writer holds open. The call fails with the busy message, and the file keeps its seven
  // bytes.
  server_.set_handler(
      [&](const RecordedRequest&) { return ScriptedResponse{.body = package}; });  // ignores Range
  const auto result = download(url);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "已有下载任务正在进行，请等待其结束后再试");
  EXPECT_EQ(states(), (States{{"downloading", "正在下载安装包...（已下载 0 MB）"}}));
  EXPECT_EQ(testing::read_file(temp_file(std::nullopt, url)), "partial")
      << "not emptied under the other writer";
}

TEST_F(DownloadJob, ClientThatCannotBeSetUpFailsWithoutAnEvent) {
  // A CA file that does not exist stops the client before any request. The error names the path,
  // and only the started state is emitted.
  options_.ca_file = tmp_ / "absent-ca.pem";
  const auto result = download(server_.url("/pkg.exe"));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("absent-ca.pem"), std::string::npos) << result.error();
  EXPECT_EQ(states(), (States{kStarted}));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadJob, MissingTemporaryDirectoryFailsWithTheOsError) {
  // TMPDIR points at a directory that does not exist, and the OS error text comes back unchanged.
  testing::ScopedEnv gone("TMPDIR", (tmp_ / "gone").string());
  server_.set_handler(range_server(package_bytes(100)));
  const auto result = download(server_.url("/pkg.exe"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(states(), (States{kStarted}));
}

TEST_F(DownloadJob, NoAddressFallsBackToTheBuiltInOne) {
  const std::string package = package_bytes(1000);
  server_.set_handler(range_server(package));
  options_.release_origin = server_.origin();
  // With no url and an empty hash, the built-in package path is requested on the test server's
  // origin.
  ASSERT_TRUE(download(std::nullopt, "").has_value());
  EXPECT_EQ(server_.requests().at(0).path, "/releases/korvel-latest_x64-setup.exe");
}

TEST_F(DownloadJob, DriverRunsTheWholeRoad) {
  const std::string package = package_bytes(2'000'000);
  server_.set_handler([&](const RecordedRequest&) {
    return ScriptedResponse{.body = package, .piece_size = 256 * 1024, .piece_delay = 120ms};
  });
  // Runs the command-line driver as a child process with the test CA and TMPDIR. Each output line
  // is JSON, with events first and the ok result last.
  const Json args{{"url", server_.url("/pkg.exe")}, {"expectedHash", platform::sha256_hex(package)}};
  const auto outcome = testing::run_cli_process(
      {"--ca-file", HttpsTestServer::ca_file().string(), "invoke", "download_installer", args.dump()},
      {{"TMPDIR", tmp_.path().string()}});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.stderr_text;
  ASSERT_GE(outcome.lines.size(), 4u);
  EXPECT_EQ(outcome.lines.front()["payload"]["message"], "正在下载安装包...（已下载 0 MB）");
  EXPECT_EQ(outcome.lines.back(), (Json{{"ok", nullptr}}));
  // The line just before the result carries the complete state.
  EXPECT_EQ(outcome.lines[outcome.lines.size() - 2]["payload"]["status"], "complete");
  bool saw_progress = false;
  for (const Json& line : outcome.lines) saw_progress |= line.value("event", "") == "download-progress";
  EXPECT_TRUE(saw_progress);
  EXPECT_EQ(platform::sha256_file_hex(final_file()), platform::sha256_hex(package));
}

}  // namespace
}  // namespace korvel
