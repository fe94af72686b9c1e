/*
 * Looks for the licence text in a fixed order: license.txt in the resource directory, then
 * license.txt beside the running executable, then the compiled-in copy. A file found on disk must
 * be readable and valid UTF-8, or the call fails without trying the next place.
 */
#include "install/license_text.hpp"

#include "platform/files.hpp"
#include "platform/text.hpp"

namespace korvel {
namespace {

constexpr std::string_view kLicenseFile = "license.txt";

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto content = platform::read_whole_file(path);
  if (!content) return content;
  if (!platform::is_valid_utf8(*content)) return fail(path.string() + " is not valid UTF-8 text");
  return content;
}

}  // namespace

Result<std::string> read_license(const std::optional<std::filesystem::path>& resource_dir) {
  if (resource_dir) {
    const auto path = *resource_dir / kLicenseFile;
    if (platform::entry_exists(path)) return read_utf8_file(path);
  }
  const auto executable = platform::current_executable();
  // If the executable's path cannot be found, that error is returned and the built-in copy is not
  // used.
  if (!executable) return Unexpected(executable.error());
  const auto beside = executable->parent_path() / kLicenseFile;
  if (platform::entry_exists(beside)) return read_utf8_file(beside);
  return std::string(builtin_license_text());
}

}  // namespace korvel
