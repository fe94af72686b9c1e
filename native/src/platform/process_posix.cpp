#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace korvel::platform {
namespace {

// posix_spawn reports a failed exec through its return value, so a missing or
// non-executable program is an error here rather than a child exiting 127.
Result<pid_t> spawn(const std::filesystem::path& program, std::span<const std::string> args,
                    bool null_stdio) {
  std::vector<char*> argv;
  std::string arg0 = program.string();
  argv.push_back(arg0.data());
  std::vector<std::string> copies(args.begin(), args.end());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (null_stdio) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // The child starts with default signal dispositions and an empty mask,
  // whatever this process has set up.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));
  return pid;
}

}  // namespace

Result<void> start_detached(const std::filesystem::path& program) {
  auto pid = spawn(program, {}, /*null_stdio=*/false);
  if (!pid) return Unexpected(std::move(pid.error()));
  // Reap the child when it ends so that it never lingers as a zombie while
  // this process runs; if this process exits first, init adopts it. The
  // program runs either way, so a reaper that cannot start changes nothing.
  try {
    std::thread([child = *pid] {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return {};
}

Result<std::int32_t> run_and_wait(const std::filesystem::path& program, std::span<const std::string> args) {
  auto pid = spawn(program, args, /*null_stdio=*/true);
  if (!pid) return Unexpected(std::move(pid.error()));
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(last_os_error_text());
  }
  if (WIFEXITED(status)) return static_cast<std::int32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return -static_cast<std::int32_t>(WTERMSIG(status));
  return -1;
}

Result<void> make_executable(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(last_os_error_text());
  if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0) return fail(last_os_error_text());
  return {};
}

}  // namespace korvel::platform
