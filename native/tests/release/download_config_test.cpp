/*
 * Checks the download configuration: the exact bytes of the built-in document, the record it
 * serialises to, the fallback record any damaged document yields, and how an overridden release
 * origin rewrites the URL.
 */
#include "release/download_config.hpp"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// URL of the built-in record, which every fallback record must also carry.
constexpr std::string_view kUrl = "https://releases.korvel.example/releases/korvel-latest_x64-setup.exe";

TEST(DownloadConfig, BuiltInDocumentHasItsExactBytes) {
  // Compared byte for byte: a leading UTF-8 mark, the members url, version, hash in that order,
  // and a CRLF ending.
  EXPECT_EQ(builtin_download_config_document(),
            "\xEF\xBB\xBF{\"url\":\"https://releases.korvel.example/releases/korvel-latest_x64-setup.exe\","
            "\"version\":\"3.9.59\",\"hash\":\"\"}\r\n");
}

TEST(DownloadConfig, BuiltInRecordSerialisesUrlHashVersion) {
  // The serialised record orders its members url, hash, version, unlike the document, so both
  // orders are pinned.
  EXPECT_EQ(read_download_config().to_json().dump(),
            std::string(R"({"url":")") + std::string(kUrl) + R"(","hash":"","version":"3.9.59"})");
}

TEST(DownloadConfig, DamagedDocumentsGiveTheFallbackRecord) {
  struct Case {
    std::string document;
    std::string version;  // "0.2.0" means the fallback record
  };
  // One leading mark and surrounding white space are accepted. A missing member, a non-string
  // value, trailing text, a second mark, an array or an empty document each give the fallback,
  // with the built-in URL and an empty hash.
  const std::vector<Case> cases{
      {"\xEF\xBB\xBF{\"url\":\"u\",\"version\":\"1.0\",\"hash\":\"h\"}\r\n", "1.0"},
      {"  {\"hash\":\"h\",\"url\":\"u\",\"version\":\"1.0\"}  ", "1.0"},
      {"{\"url\":\"u\",\"version\":\"1.0\"}", "0.2.0"},                                      // member missing
      {"{\"url\":\"u\",\"version\":1,\"hash\":\"\"}", "0.2.0"},                              // not a string
      {"{\"url\":\"u\",\"version\":\"1.0\",\"hash\":\"\"} x", "0.2.0"},                      // trailing text
      {"\xEF\xBB\xBF\xEF\xBB\xBF{\"url\":\"u\",\"version\":\"1\",\"hash\":\"\"}", "0.2.0"},  // two marks
      {"[]", "0.2.0"},
      {"", "0.2.0"},
  };
  for (const Case& c : cases) {
    const DownloadConfig config = read_download_config(c.document);
    EXPECT_EQ(config.version, c.version) << c.document;
    if (c.version == "0.2.0") {
      EXPECT_EQ(config.url, kUrl);
      EXPECT_EQ(config.hash, "");
    } else {
      EXPECT_EQ(config.url, "u");
      // Both accepted documents name url u; hash is h only where the document holds it.
      EXPECT_EQ(config.hash, c.document.find("\"h\"") != std::string::npos ? "h" : "");
    }
  }
}

TEST(DownloadConfig, OverriddenOriginMovesOnlyTheBuiltInOrigin) {
  // The override replaces scheme, host and port but keeps the built-in path. Passing the built-in
  // origin leaves the URL unchanged.
  EXPECT_EQ(read_download_config_for("https://127.0.0.1:9").url,
            "https://127.0.0.1:9/releases/korvel-latest_x64-setup.exe");
  EXPECT_EQ(read_download_config_for("https://releases.korvel.example").url, kUrl);
}

}  // namespace
}  // namespace korvel
