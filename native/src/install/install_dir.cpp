/*
 * Finds where the product is installed. A non-empty per-user registry value wins. Otherwise the
 * directory is built from the base variable, or the profile variable plus a suffix, followed by
 * the product folder, as the platform's AppDataRule dictates. The installed version is read from
 * the same registry key.
 */
#include "install/install_dir.hpp"

#include "platform/environment.hpp"
#include "platform/user_registry.hpp"

namespace korvel {

std::string resolve_install_dir(const std::optional<std::string>& registry_dir,
                                const std::optional<std::string>& base,
                                const std::optional<std::string>& profile, const AppDataRule& rule) {
  if (registry_dir && !registry_dir->empty()) return *registry_dir;
  std::string folder;
  // Example: with XDG_DATA_HOME="" (not counted) and HOME="/home/u", this gives
  // "/home/u/.local/share/korvel". Under the Windows rule, an empty LOCALAPPDATA is used, which
  // gives "\korvel".
  if (base && (rule.empty_base_counts || !base->empty())) {
    folder = *base;
  } else {
    // An unset profile variable becomes empty, leaving only the suffixes, such as
    // "/.local/share/korvel".
    folder = profile.value_or("");
    folder += rule.profile_suffix;
  }
  folder += rule.product_suffix;
  return folder;
}

std::string resolve_install_dir() {
  const AppDataRule& rule = platform_app_data_rule();
  auto registry_dir = platform::read_user_registry_string(kProductKey, "");
  // The registry is checked first here, so the environment is read only when the registry has no
  // usable value.
  if (registry_dir && !registry_dir->empty()) return *registry_dir;
  return resolve_install_dir(std::nullopt, platform::env_var(rule.base_var),
                             platform::env_var(rule.profile_var), rule);
}

std::optional<std::string> installed_version() {
  return platform::read_user_registry_string(kProductKey, "Version");
}

}  // namespace korvel
