/*
 * Recognises the setup program's leftover temporary files by name and deletes the matching entries
 * from one directory, ignoring every failure.
 */
#include "install/temp_cleanup.hpp"

#include <string>

#include "platform/files.hpp"

namespace korvel {

bool is_own_temp_file(std::string_view name) {
  return name == "korvel-setup.exe" || name == "korvel-setup.exe.tmp" ||
         (name.starts_with("korvel-setup-") && name.ends_with(".tmp"));
}

void cleanup_temp_files(const std::filesystem::path& dir) {
  (void)platform::list_directory(dir, [&dir](const std::filesystem::path& name, const std::string& text) {
    // The match uses the string form of the name, and the deletion uses the path joined onto dir.
    if (is_own_temp_file(text)) (void)platform::delete_file(dir / name);
  });
}

}  // namespace korvel
