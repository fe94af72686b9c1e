// The whole road through the real window: the shipped front end in the GTK
// host fetches the manifest from an HTTPS release server, downloads and
// verifies the package, runs it as the installer with /S, shows the finish
// page, starts the installed application, removes its temporary files and
// closes. The page is walked by an autopilot script (see autopilot.js).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "main/json.hpp"
#include "platform/sha256.hpp"
#include "support/https_test_server.hpp"
#include "support/scratch.hpp"

extern char** environ;

namespace korvel {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestServer;
using testing::ScriptedResponse;

// Starts `argv` with the current environment plus `env`, and waits up to
// `limit`; returns the exit status, or nullopt after killing it.
std::optional<int> run_with_limit(std::vector<std::string> argv, const std::vector<std::string>& env,
                                  std::chrono::seconds limit) {
  std::vector<std::string> env_strings(env);
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  for (auto& s : argv) args.push_back(s.data());
  envp.push_back(nullptr);
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(50ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A package that is a small installer script padded to a few megabytes, so
// that the download takes a moment and reports progress.
std::string installer_package() {
  std::string script =
      "#!/bin/sh\n"
      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/installer-args\"\n"
      "exit 0\n";
  const std::string padding_line = "# " + std::string(1021, 'k') + "\n";
  while (script.size() < 3 * 1024 * 1024) script += padding_line;
  return script;
}

TEST(WizardEndToEnd, InstallsLaunchesCleansUpAndCloses) {
  const std::filesystem::path ca = HttpsTestServer::ca_file();
  testing::ScratchDir tmp, data, config;
  std::filesystem::create_directories(data / "korvel");
  testing::write_script(data / "korvel" / "korvel.exe", "echo \"$#\" > \"$(dirname \"$0\")/launched\"\n");

  HttpsTestServer server;
  const std::string package = installer_package();
  const Json manifest{{"latest",
                       {{"version", "3.9.60"},
                        {"platforms",
                         {{"windows",
                           {{"download_url", server.url("/pkg/korvel-setup.exe")},
                            {"checksum", "sha256:" + platform::sha256_hex(package)},
                            {"file_size", package.size()}}}}}}}};
  server.enqueue("/updates/manifest.json",
                 {.headers = {{"Content-Type", "application/json"}}, .body = manifest.dump()});
  server.enqueue("/pkg/korvel-setup.exe", {.body = package, .piece_size = 128 * 1024, .piece_delay = 60ms});

  const auto status = run_with_limit(
      {std::getenv("KORVEL_WIZARD_HOST"), server.origin(), ca.string()},
      {"TMPDIR=" + tmp.path().string(), "XDG_DATA_HOME=" + data.path().string(),
       "XDG_CONFIG_HOME=" + config.path().string(), "XDG_CACHE_HOME=" + (tmp / "cache").string()},
      120s);
  ASSERT_EQ(status, 0) << "the wizard did not close by itself";

  std::vector<std::string> paths;
  for (const auto& r : server.requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/updates/manifest.json", "/pkg/korvel-setup.exe"}));
  EXPECT_EQ(testing::read_file(tmp / "installer-args"), "/S\n");
  for (int i = 0; i < 100 && !std::filesystem::exists(data / "korvel" / "launched"); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(testing::read_file(data / "korvel" / "launched"), "0\n")
      << "the application was not started (or the page never showed progress and install mode)";
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("korvel-setup")) << name << " was left behind";
  }
}

}  // namespace
}  // namespace korvel
