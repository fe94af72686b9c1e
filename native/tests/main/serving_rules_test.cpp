/*
 * Checks the static-file rules against the small table kFiles. resolve_request maps a request path
 * onto one entry of an embedded file table. content_type_for picks a MIME type from a path's
 * extension. Every expectation is a row in a case table, so a rule change shows up as a row whose
 * expected value differs.
 */
#include "main/serving_rules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace korvel {
namespace {

// A table shaped like the generated one; the bytes do not matter here.
constexpr std::array<EmbeddedFile, 6> kFiles{{
    {"/index.html", "text/html; charset=utf-8", {}, 0},
    {"/app.js", "text/javascript; charset=utf-8", {}, 0},
    {"/styles.css", "text/css; charset=utf-8", {}, 0},
    {"/license.txt", "text/plain; charset=utf-8", {}, 0},
    {"/about.html", "text/html; charset=utf-8", {}, 0},
    {"/guide/index.html", "text/html; charset=utf-8", {}, 0},
}};

TEST(ServingRules, ResolvesRequestPaths) {
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  // Exact names are served as listed. An extensionless path resolves to its .html file or its
  // directory index, with or without a trailing slash. Anything else falls back to /index.html,
  // including a different letter case (/About despite /about.html), a slash after a file name, or
  // a dot-dot segment.
  constexpr Case kCases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/app.js", "/app.js"},
      {"/license.txt", "/license.txt"},
      {"/about", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/guide/index.html", "/guide/index.html"},
      {"/missing", "/index.html"},
      {"/missing.js", "/index.html"},
      {"/deep/missing/path", "/index.html"},
      {"/APP.JS", "/index.html"},
      {"/About", "/index.html"},
      {"/app.js/", "/index.html"},
      {"/../etc/passwd", "/index.html"},
  };
  for (const Case& c : kCases) {
    const EmbeddedFile* file = resolve_request(kFiles, c.request);
    // ASSERT ends this test on a null result, so the dereference below never reads through
    // nullptr.
    ASSERT_NE(file, nullptr) << c.request;
    EXPECT_EQ(file->path, c.served) << "request " << c.request;
  }
}

TEST(ServingRules, NothingAnswersWithoutAnIndex) {
  // The span covers kFiles[1] to kFiles[3] (app.js, styles.css, license.txt) and leaves out
  // /index.html. The fallback therefore has no target: unmatched paths give nullptr, while exact
  // matches still resolve.
  const std::span<const EmbeddedFile> no_index(kFiles.data() + 1, 3);
  EXPECT_EQ(resolve_request(no_index, "/missing"), nullptr);
  EXPECT_EQ(resolve_request(no_index, "/"), nullptr);
  ASSERT_NE(resolve_request(no_index, "/app.js"), nullptr);
}

TEST(ServingRules, ContentTypeFollowsTheExtension) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  // Only the last extension counts and matching is case-sensitive, so /archive.js.map and
  // /ICON.PNG get application/octet-stream. A name that is only an extension (/.png) or has no dot
  // at all (/html) gets the same. A dot in a directory name does not affect the result.
  constexpr Case kCases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/styles.css", "text/css; charset=utf-8"},
      {"/license.txt", "text/plain; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/sub.dir/page.html", "text/html; charset=utf-8"},
      {"/archive.js.map", "application/octet-stream"},
      {"/ICON.PNG", "application/octet-stream"},
      {"/.png", "application/octet-stream"},
      {"/html", "application/octet-stream"},
  };
  for (const Case& c : kCases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
  // is_html is applied to the type string content_type_for returns, not to the path.
  EXPECT_TRUE(is_html(content_type_for("/index.html")));
  EXPECT_FALSE(is_html(content_type_for("/app.js")));
}

}  // namespace
}  // namespace korvel
