/*
 * Runs the command-line driver as a child process and collects what it prints. The child's
 * environment is the parent's, merged with `env`. Its stdin is /dev/null, and its stdout and
 * stderr go to files in a scratch directory. After the child exits, each stdout line is parsed as
 * JSON into a CliOutcome.
 */
#include "support/cli_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/scratch.hpp"

extern char** environ;

namespace korvel::testing {

CliOutcome run_cli_process(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::string& program) {
  std::string exe = program;
  if (exe.empty()) {
    const char* from_env = std::getenv("KORVEL_CLI");
    if (from_env == nullptr) throw std::runtime_error("KORVEL_CLI is not set");
    exe = from_env;
  }
  // out_dir lives until the function returns, so both files are still there when they are read
  // back.
  ScratchDir out_dir;
  const auto out_path = out_dir / "stdout";
  const auto err_path = out_dir / "stderr";

  std::vector<std::string> env_strings;
  // Copies the inherited environment but drops every name in `env`, so an override replaces a
  // variable instead of adding a second entry with the same name.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!env.contains(name)) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    // A "<unset>" entry only suppresses the inherited one; for example, {"HOME", "<unset>"} leaves
    // HOME out of the child entirely.
    if (value != "<unset>") env_strings.push_back(name + "=" + value);
  }
  // envp and argv point into the buffers of env_strings and argv_strings, so those vectors must
  // not change before the spawn.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{exe};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stdin on /dev/null, the child reads end-of-file at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn, unlike posix_spawnp, does no PATH search, so exe must be a path to the
  // executable.
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + exe);
  int status = 0;
  ::waitpid(pid, &status, 0);

  CliOutcome outcome;
  // A child that a signal ended reports -1.
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(read_file(out_path));
  for (std::string line; std::getline(lines, line);) {
    outcome.lines.push_back(Json::parse(line));
  }
  outcome.stderr_text = read_file(err_path);
  return outcome;
}

}  // namespace korvel::testing
