/*
 * Builds the download configuration from a JSON document, by default the one compiled in. Any
 * document that is not a single object with string url, version and hash gives the fallback
 * record. read_download_config_for then moves a url on the built-in release origin onto another
 * origin.
 */
#include "release/download_config.hpp"

#include "korvel_build_config.hpp"

namespace korvel {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

DownloadConfig fallback_config() { return DownloadConfig{std::string(kBuiltinPackageUrl), "", "0.2.0"}; }

}  // namespace

Json DownloadConfig::to_json() const {
  Json j = Json::object();
  j["url"] = url;
  j["hash"] = hash;
  j["version"] = version;
  return j;
}

DownloadConfig read_download_config(std::string_view document) {
  if (document.starts_with(kUtf8Bom)) document.remove_prefix(kUtf8Bom.size());
  // The JSON reader would skip a mark of its own; only one belongs here.
  if (document.starts_with(kUtf8Bom)) return fallback_config();
  const Json parsed = Json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return fallback_config();
  const auto text = [&](const char* key) -> const Json* {
    const auto it = parsed.find(key);
    return it != parsed.end() && it->is_string() ? &*it : nullptr;
  };
  const Json* url = text("url");
  const Json* version = text("version");
  const Json* hash = text("hash");
  if (url == nullptr || version == nullptr || hash == nullptr) return fallback_config();
  return DownloadConfig{url->get<std::string>(), hash->get<std::string>(), version->get<std::string>()};
}

DownloadConfig read_download_config() { return read_download_config(builtin_download_config_document()); }

DownloadConfig read_download_config_for(std::string_view release_origin) {
  DownloadConfig config = read_download_config();
  const std::string_view url = config.url;
  if (release_origin != kReleaseOrigin && url.starts_with(kReleaseOrigin) &&
      url.substr(kReleaseOrigin.size()).starts_with('/')) {
    config.url = std::string(release_origin) + std::string(url.substr(kReleaseOrigin.size()));
  }
  return config;
}

}  // namespace korvel
