#pragma once

#include <map>
#include <string>
#include <vector>

#include "main/json.hpp"

namespace korvel::testing {

struct CliOutcome {
  int exit_status = -1;
  std::vector<Json> lines;  // stdout, one JSON value per line
  std::string stderr_text;
};

// Runs the command-line driver (path from $KORVEL_CLI, or `program` when given)
// as a child process with `args` and extra environment `env` (a value of
// "<unset>" removes the variable), and collects its output.
CliOutcome run_cli_process(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env = {},
                           const std::string& program = "");

}  // namespace korvel::testing
