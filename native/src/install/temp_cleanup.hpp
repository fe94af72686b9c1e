#pragma once

#include <filesystem>
#include <string_view>

namespace korvel {

// True for the names this program leaves in the temporary directory:
// korvel-setup.exe, korvel-setup.exe.tmp and korvel-setup-*.tmp. Exact and
// case-sensitive.
[[nodiscard]] bool is_own_temp_file(std::string_view name);

// Deletes every entry of `dir` (top level only) whose name matches; failed
// deletions and an unreadable directory are ignored. Blocking.
void cleanup_temp_files(const std::filesystem::path& dir);

}  // namespace korvel
