/*
 * Starts the installed application. It resolves the installation directory, appends the executable
 * name, and fails with a user-facing message when the program is missing or cannot be started
 * detached.
 */
#include "install/launch_app.hpp"

#include <filesystem>

#include "install/install_dir.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace korvel {

Result<void> launch_app() {
  const std::filesystem::path program = std::filesystem::path(resolve_install_dir()) / kAppExecutableName;
  if (!platform::entry_exists(program)) return fail("应用主程序不存在");
  if (auto started = platform::start_detached(program); !started) {
    return fail("启动应用失败: " + started.error());
  }
  return {};
}

}  // namespace korvel
