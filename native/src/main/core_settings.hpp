#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "korvel_build_config.hpp"

namespace korvel {

// Settings a host hands to every command. The GUI program uses the defaults;
// the command-line driver and tests override them.
struct CoreSettings {
  // Scheme, host and optional port of the release server, without a trailing slash.
  std::string release_origin{kReleaseOrigin};
  // An extra trust anchor (PEM) added to the system's certificate store.
  std::optional<std::filesystem::path> ca_file;
};

}  // namespace korvel
