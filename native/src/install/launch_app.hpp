#pragma once

#include <string_view>

#include "main/result.hpp"

namespace korvel {

inline constexpr std::string_view kAppExecutableName = "korvel.exe";

// Starts `korvel.exe` from the installation directory without arguments and
// without waiting for it. Fails with "应用主程序不存在" when the file cannot be
// found, or "启动应用失败: " and the OS error text when it cannot be started.
[[nodiscard]] Result<void> launch_app();

}  // namespace korvel
