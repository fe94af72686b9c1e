#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The per-user registry key of the installed product.
inline constexpr std::string_view kProductKey = "Software\\korvel\\korvel";

// How the fallback installation directory is formed from the environment:
// the base folder variable, else the profile variable plus a suffix, then the
// product folder appended without looking at how the base ends.
struct AppDataRule {
  std::string_view base_var;
  std::string_view profile_var;
  std::string_view profile_suffix;
  std::string_view product_suffix;
  bool empty_base_counts;  // whether an empty base variable is used as it is
};

inline constexpr AppDataRule kWindowsAppDataRule{"LOCALAPPDATA", "USERPROFILE", "\\AppData\\Local",
                                                 "\\korvel", true};
// XDG treats an empty XDG_DATA_HOME as unset.
inline constexpr AppDataRule kPosixAppDataRule{"XDG_DATA_HOME", "HOME", "/.local/share", "/korvel", false};

// The rule of the platform this program was built for.
[[nodiscard]] const AppDataRule& platform_app_data_rule();

// The installation directory: `registry_dir` when it is a non-empty text,
// unchanged; otherwise the fallback of `rule` from `base` and `profile` (the
// values of its two variables, nullopt when unset or not valid Unicode).
[[nodiscard]] std::string resolve_install_dir(const std::optional<std::string>& registry_dir,
                                              const std::optional<std::string>& base,
                                              const std::optional<std::string>& profile,
                                              const AppDataRule& rule);

// resolve_install_dir() from the live registry and environment. Never fails;
// nothing is checked or created. Any thread.
[[nodiscard]] std::string resolve_install_dir();

// The installed version recorded in the registry (possibly empty), or nullopt
// when the key or a string value `Version` is missing. Any thread.
[[nodiscard]] std::optional<std::string> installed_version();

}  // namespace korvel
