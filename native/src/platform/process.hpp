#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "main/result.hpp"

namespace korvel::platform {

// Starts `program` without arguments, inheriting the environment, the working
// directory and the standard handles, and does not wait for it: the program
// outlives this process. Fails with the OS error text when it cannot be started.
[[nodiscard]] Result<void> start_detached(const std::filesystem::path& program);

// Starts `program` with exactly `args`, standard input, output and error on
// the null device, inheriting working directory and environment, and waits
// without a time limit for it to end. Returns its exit code as a signed 32-bit
// value (on POSIX a child killed by signal N reports -N), or the OS error text
// when it cannot be started or waited for. Blocks; call from a worker thread.
[[nodiscard]] Result<std::int32_t> run_and_wait(const std::filesystem::path& program,
                                                std::span<const std::string> args);

// Makes the file at `path` executable for its owner (no-op where the OS has no
// such notion). Fails with the OS error text.
[[nodiscard]] Result<void> make_executable(const std::filesystem::path& path);

}  // namespace korvel::platform
