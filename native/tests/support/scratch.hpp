#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::testing {

// A fresh directory under the system's temporary directory, removed with its
// content when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the life of the
// object and restores the previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Writes `content` to `path`, replacing it.
void write_file(const std::filesystem::path& path, const std::string& content);

// The whole content of `path`.
std::string read_file(const std::filesystem::path& path);

// Creates an executable shell script at `path` with the given body (after the
// #!/bin/sh line).
void write_script(const std::filesystem::path& path, const std::string& body);

}  // namespace korvel::testing
