// Placeholder until the HTTPS client lands; replaced by the real fetch.
#include "release/manifest.hpp"

namespace korvel {

Json ReleaseInfo::to_json() const {
  Json j = Json::object();
  j["url"] = url;
  j["hash"] = hash;
  j["version"] = version;
  j["size"] = size;
  j["notes"] = notes;
  return j;
}

std::optional<ReleaseInfo> interpret_manifest(std::string_view) { return std::nullopt; }
std::optional<ReleaseInfo> fetch_manifest(const ManifestOptions&) { return std::nullopt; }

}  // namespace korvel
