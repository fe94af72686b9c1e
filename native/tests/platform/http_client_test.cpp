/*
 * Runs http_get against a local HTTPS test server that plays scripted responses and records every
 * request it receives. The get helper wires the two handler callbacks into a Seen record: it
 * counts head deliveries and flags any body piece that arrives before a head. The handlers' return
 * values let a test stop the exchange partway. Across the cases the tests pin down added headers,
 * streaming, redirects, early stops, broken bodies, how failures are classified, and that anything
 * but HTTPS is refused.
 */
#include "platform/http_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/https_test_server.hpp"
#include "support/scratch.hpp"

namespace korvel::platform {
namespace {

using testing::HttpsTestServer;
using testing::ScriptedResponse;
using namespace std::chrono_literals;

// What the handlers saw of one exchange.
struct Seen {
  // The other fields stay filled after a failure, so a test can check how far the exchange got
  // before it failed.
  std::expected<void, HttpError> result;
  int heads = 0;
  HttpResponseHead head;
  std::string body;
  // Set when on_body runs while heads is still 0, which would break the head-before-body order the
  // tests demand.
  bool body_before_head = false;
};

// continue_after_head and continue_after_body become the handlers' return values. Returning false
// stops the exchange, which the abort cases expect as HttpFailure::kAborted.
Seen get(HttpRequest request, bool continue_after_head = true, bool continue_after_body = true) {
  Seen seen;
  HttpHandlers handlers;
  // The lambdas capture seen by reference. They only run inside http_get, before seen is returned,
  // so the references never outlive it.
  handlers.on_head = [&](const HttpResponseHead& head) {
    ++seen.heads;
    seen.head = head;
    return continue_after_head;
  };
  handlers.on_body = [&](std::string_view piece) {
    if (seen.heads == 0) seen.body_before_head = true;
    seen.body.append(piece);
    return continue_after_body;
  };
  seen.result = http_get(request, handlers);
  return seen;
}

// The test server's certificate only verifies against its own CA file, so every request built here
// trusts that file; tests that drop it expect the handshake to fail.
HttpRequest request_for(const HttpsTestServer& server, std::string_view path) {
  HttpRequest request;
  request.url = server.url(path);
  request.ca_file = HttpsTestServer::ca_file();
  return request;
}

// Makes a body where a dropped, repeated or reordered piece changes the bytes. The i / 251 term
// shifts the 26-letter cycle every 251 bytes. For example, i = 1 gives 7 % 26 = 'h', and i = 251
// gives (1757 + 1) % 26 = 16, 'q'.
std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(HttpGet, SendsAddedHeadersAndStreamsTheFinalResponse) {
  HttpsTestServer server;
  const std::string body = pattern(300'000);
  // The 300000-byte body goes out in 64 KiB pieces 5 ms apart, so on_body runs several times. The
  // X-Tag value carries surrounding spaces, which the head lookup must return trimmed.
  server.enqueue("/file.bin", {.status = 206,
                               .headers = {{"Content-Range", "bytes 100-300099/300100"}, {"X-Tag", " a b "}},
                               .body = body,
                               .piece_size = 64 * 1024,
                               .piece_delay = 5ms});
  HttpRequest request = request_for(server, "/file.bin?t=5");
  request.headers = {{"Accept-Encoding", "identity"}, {"Range", "bytes=100-"}};

  const Seen seen = get(request);

  ASSERT_TRUE(seen.result.has_value()) << seen.result.error().description;
  EXPECT_EQ(seen.heads, 1);
  EXPECT_FALSE(seen.body_before_head);
  EXPECT_EQ(seen.head.status, 206);
  EXPECT_EQ(seen.head.header("content-range"), "bytes 100-300099/300100");
  // No Content-Length was scripted, so the server adds one from the body size. Header lookup
  // ignores case.
  EXPECT_EQ(seen.head.header("CONTENT-LENGTH"), "300000");
  EXPECT_EQ(seen.head.header("x-tag"), "a b");
  EXPECT_EQ(seen.body, body);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/file.bin");
  EXPECT_EQ(requests[0].query, "t=5");
  EXPECT_EQ(requests[0].header("range"), "bytes=100-");
  EXPECT_EQ(requests[0].header("accept-encoding"), "identity");
  EXPECT_EQ(requests[0].header("accept"), "*/*");
  EXPECT_EQ(requests[0].header("user-agent"), std::nullopt);
}

TEST(HttpGet, EmptyBodyStillDeliversTheHeadOnce) {
  HttpsTestServer server;
  // A 204 without Content-Length: on_body has nothing to deliver, yet on_head must still run
  // exactly once.
  server.enqueue("/empty", {.status = 204, .add_content_length = false});
  const Seen seen = get(request_for(server, "/empty"));
  ASSERT_TRUE(seen.result.has_value()) << seen.result.error().description;
  EXPECT_EQ(seen.heads, 1);
  EXPECT_EQ(seen.head.status, 204);
  EXPECT_EQ(seen.body, "");
}

TEST(HttpGet, FollowsARedirectChainAndReportsOnlyTheFinalHead) {
  HttpsTestServer server;
  // The chain is a relative Location, then an absolute one with a query, then the final 200. Only
  // the final head reaches on_head, so X-Hop and Location are absent. The added Range header must
  // still be present on the last hop.
  server.enqueue("/a", {.status = 301, .headers = {{"Location", "/b"}, {"X-Hop", "a"}}, .body = "moved"});
  server.enqueue("/b", {.status = 307, .headers = {{"Location", server.url("/c?x=1")}}});
  server.enqueue("/c", {.status = 200, .headers = {{"Content-Type", "text/plain"}}, .body = "final"});
  HttpRequest request = request_for(server, "/a");
  request.headers = {{"Range", "bytes=7-"}};

  const Seen seen = get(request);

  ASSERT_TRUE(seen.result.has_value()) << seen.result.error().description;
  EXPECT_EQ(seen.heads, 1);
  EXPECT_EQ(seen.head.status, 200);
  EXPECT_EQ(seen.head.header("x-hop"), std::nullopt);
  EXPECT_EQ(seen.head.header("location"), std::nullopt);
  EXPECT_EQ(seen.body, "final");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].target, "/c?x=1");
  EXPECT_EQ(requests[2].header("range"), "bytes=7-");
}

TEST(HttpGet, HandlerAbortStopsBeforeTheWholeBodyIsSent) {
  HttpsTestServer server;
  const std::string body = pattern(4 * 1024 * 1024);
  // A 4 MiB body in 32 KiB pieces 2 ms apart takes long enough that stopping after the head shows
  // as fewer than half the bytes sent. The client must close rather than drain the rest.
  server.enqueue("/big", {.status = 404, .body = body, .piece_size = 32 * 1024, .piece_delay = 2ms});

  const Seen seen = get(request_for(server, "/big"), /*continue_after_head=*/false);

  ASSERT_FALSE(seen.result.has_value());
  EXPECT_EQ(seen.result.error().kind, HttpFailure::kAborted);
  EXPECT_FALSE(seen.result.error().description.empty());
  EXPECT_EQ(seen.heads, 1);
  EXPECT_EQ(seen.head.status, 404);
  EXPECT_EQ(seen.body, "");
  EXPECT_LT(server.body_bytes_sent(), body.size() / 2);
}

TEST(HttpGet, CutConnectionKeepsTheBytesBeforeTheCut) {
  HttpsTestServer server;
  const std::string body = pattern(200'000);
  // cut_after drops the connection after that many body bytes. The plain case must keep the first
  // 70000 bytes and still report kBodyBroken. In the chunked case, 30 bytes end four bytes into
  // the second 16-byte chunk.
  server.enqueue("/cut", {.body = body, .cut_after = 70'000});
  server.enqueue("/chunked", {.headers = {{"Transfer-Encoding", "chunked"}},
                              .body = "10\r\n0123456789abcdef\r\n10\r\n0123",
                              .add_content_length = false,
                              .cut_after = 30});

  const Seen cut = get(request_for(server, "/cut"));
  ASSERT_FALSE(cut.result.has_value());
  EXPECT_EQ(cut.result.error().kind, HttpFailure::kBodyBroken);
  EXPECT_EQ(cut.heads, 1);
  EXPECT_EQ(cut.body, body.substr(0, 70'000));

  const Seen chunked = get(request_for(server, "/chunked"));
  ASSERT_FALSE(chunked.result.has_value());
  EXPECT_EQ(chunked.result.error().kind, HttpFailure::kBodyBroken);
  // Only the complete first chunk is checked; the four bytes of the cut chunk may or may not be
  // delivered.
  EXPECT_EQ(chunked.body.substr(0, 16), "0123456789abcdef");
}

// One row of the failure table. with_ca false removes the trusted CA, abort_in_body makes on_body
// return false, and expected is the kind the error must carry.
struct FailureCase {
  const char* name;
  ScriptedResponse response;
  bool with_ca = true;
  bool abort_in_body = false;
  std::chrono::milliseconds total_timeout{10000};
  HttpFailure expected;
};

TEST(HttpGet, ClassifiesFailures) {
  // A stalled server hits the 500 ms limit before any head, giving kNoResponse. Six one-byte
  // pieces 300 ms apart outlast 800 ms after the head, giving kBodyBroken. A cut at zero bytes is
  // still a body failure because the head was already delivered.
  const FailureCase cases[] = {
      {"untrusted certificate without the extra CA",
       {.body = "x"},
       false,
       false,
       10000ms,
       HttpFailure::kNoResponse},
      {"no answer within the total limit", {.stall = true}, true, false, 500ms, HttpFailure::kNoResponse},
      {"body slower than the total limit",
       {.body = "abcdef", .piece_size = 1, .piece_delay = 300ms},
       true,
       false,
       800ms,
       HttpFailure::kBodyBroken},
      {"cut before the first body byte",
       {.body = "abcdef", .cut_after = 0},
       true,
       false,
       10000ms,
       HttpFailure::kBodyBroken},
      {"body handler stops", {.body = "abcdef"}, true, true, 10000ms, HttpFailure::kAborted},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsTestServer server;
    server.enqueue("/x", c.response);
    HttpRequest request = request_for(server, "/x");
    if (!c.with_ca) request.ca_file.reset();
    request.total_timeout = c.total_timeout;
    const Seen seen = get(request, true, !c.abort_in_body);
    ASSERT_FALSE(seen.result.has_value());
    EXPECT_EQ(seen.result.error().kind, c.expected);
    EXPECT_FALSE(seen.result.error().description.empty());
    // The kind tells how far the exchange went: kNoResponse means on_head never ran, and each
    // other kind in this table means it ran once.
    EXPECT_EQ(seen.heads, c.expected == HttpFailure::kNoResponse ? 0 : 1);
  }
}

TEST(HttpGet, RefusesEverythingButHttps) {
  HttpsTestServer plain(HttpsTestServer::Scheme::kPlainHttp);
  plain.enqueue("/m", {.body = "plain"});
  HttpsTestServer secure;
  secure.enqueue("/to-plain", {.status = 302, .headers = {{"Location", plain.url("/m")}}});
  secure.set_handler([&](const testing::RecordedRequest& r) {
    // Each hop redirects to the next: one more than the client follows.
    const int hop = std::stoi(r.query.empty() ? "0" : r.query);
    return ScriptedResponse{.status = 302, .headers = {{"Location", "/loop?" + std::to_string(hop + 1)}}};
  });

  // Three refusals: a plain-http URL from the start, an https redirect to plain http, and an
  // endless https loop. None may deliver a head.
  for (const std::string& url : {plain.url("/m"), secure.url("/to-plain"), secure.url("/loop?0")}) {
    SCOPED_TRACE(url);
    HttpRequest request;
    request.url = url;
    request.ca_file = HttpsTestServer::ca_file();
    const Seen seen = get(request);
    ASSERT_FALSE(seen.result.has_value());
    EXPECT_EQ(seen.result.error().kind, HttpFailure::kNoResponse);
    EXPECT_EQ(seen.heads, 0);
  }
  EXPECT_TRUE(plain.requests().empty());
  // One request for /to-plain, plus /loop?0 and the ten redirects followed after it, before the
  // client gives up.
  EXPECT_EQ(secure.requests().size(), 1u + 11u);
}

// The test server's script: per-path FIFO whose last response repeats until
// another is queued, then the handler, then 404.
TEST(HttpsTestServer, AnswersByQueueThenHandlerThenNotFound) {
  HttpsTestServer server;
  server.enqueue("/q", {.body = "A"});
  server.enqueue("/q", {.body = "B"});
  // Queued responses are picked by path, so the differing queries on /q still consume the /q
  // queue.
  const auto body_of = [&](std::string_view path) {
    const Seen seen = get(request_for(server, path));
    return std::to_string(seen.head.status) + " " + seen.body;
  };
  EXPECT_EQ(body_of("/q?1"), "200 A");
  EXPECT_EQ(body_of("/q?2"), "200 B");
  EXPECT_EQ(body_of("/q?3"), "200 B");
  server.enqueue("/q", {.status = 206, .body = "C"});
  EXPECT_EQ(body_of("/q"), "206 C");
  EXPECT_EQ(body_of("/other"), "404 not found");
  server.set_handler([](const testing::RecordedRequest& r) { return ScriptedResponse{.body = r.target}; });
  EXPECT_EQ(body_of("/other?x=%20"), "200 /other?x=%20");
  EXPECT_EQ(body_of("/q"), "206 C");
  EXPECT_EQ(server.requests().size(), 7u);
  // Body bytes per request: A, B, B repeated, C, the 9-byte not-found body, the 12-byte echoed
  // target /other?x=%20, and C again, because a queued path wins over the handler.
  EXPECT_EQ(server.body_bytes_sent(), 1u + 1 + 1 + 1 + 9 + 12 + 1);
}

TEST(HttpGet, RefusedConnectionAndUnreadableCaFileAreTold) {
  std::string closed_origin;
  {
    // The server is destroyed at the end of this block, leaving a URL whose port no longer
    // listens.
    HttpsTestServer gone;
    closed_origin = gone.url("/x");
  }
  testing::ScratchDir scratch;
  HttpsTestServer server;
  server.enqueue("/x", {.body = "x"});

  HttpRequest refused;
  refused.url = closed_origin;
  HttpRequest missing_ca = request_for(server, "/x");
  // This file is never created in the scratch directory; the client must report kClientSetup for
  // it.
  missing_ca.ca_file = scratch / "absent.pem";
  for (const auto& [request, kind] :
       {std::pair{refused, HttpFailure::kNoResponse}, std::pair{missing_ca, HttpFailure::kClientSetup}}) {
    SCOPED_TRACE(request.url);
    const Seen seen = get(request);
    ASSERT_FALSE(seen.result.has_value());
    EXPECT_EQ(seen.result.error().kind, kind);
    EXPECT_FALSE(seen.result.error().description.empty());
  }
  // Neither request reaches the live server: one targets the closed origin, and the other fails
  // during setup.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace korvel::platform
