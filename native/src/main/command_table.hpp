#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/app_handle.hpp"
#include "main/core_settings.hpp"
#include "main/json.hpp"
#include "main/result.hpp"

namespace korvel {

enum class Execution { kSync, kAsync };

// One call as a handler receives it: the arguments in the order of the
// command's keys, each absent when the page did not give it.
struct CommandCall {
  AppHandle& app;
  const CoreSettings& settings;
  std::vector<std::optional<std::string>> args;
};

using CommandHandler = Result<Json> (*)(const CommandCall& call);

struct CommandEntry {
  std::string_view name;
  Execution execution;
  std::span<const std::string_view> arg_keys;
  CommandHandler handler;
};

// The twelve commands the page may call.
[[nodiscard]] std::span<const CommandEntry> command_table();

// The entry whose name equals `name` byte for byte, or nullptr.
[[nodiscard]] const CommandEntry* find_command(std::string_view name);

}  // namespace korvel
