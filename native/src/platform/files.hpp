#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "main/result.hpp"

namespace korvel::platform {

// The current user's temporary directory: TMPDIR, else /tmp on POSIX;
// GetTempPath2W, else GetTempPathW on Windows.
[[nodiscard]] std::filesystem::path temp_dir();

// True when a metadata query for `path` succeeds (any kind of entry counts).
[[nodiscard]] bool entry_exists(const std::filesystem::path& path);

// The length of the file at `path`, or the OS error text.
[[nodiscard]] Result<std::uint64_t> file_length(const std::filesystem::path& path);

// Deletes the file at `path` (never a directory). Returns the OS error text on
// failure; callers that ignore failures may discard it.
Result<void> delete_file(const std::filesystem::path& path);

// Calls `visit` for each entry directly inside `dir`, in listing order, with
// the entry's name as the file system has it and as text (characters that
// cannot be represented replaced by U+FFFD). Fails with the OS error text
// when the listing cannot be opened; an error while reading ends the walk.
[[nodiscard]] Result<void> list_directory(
    const std::filesystem::path& dir,
    const std::function<void(const std::filesystem::path& name, const std::string& text)>& visit);

// Reads the file at `path` from start to end in blocks of at most
// `block_size` bytes, handing each to `consume`; stops at the first failure,
// reading's (the OS error text) or `consume`'s. Blocking.
[[nodiscard]] Result<void> read_file_blocks(
    const std::filesystem::path& path, std::size_t block_size,
    const std::function<Result<void>(std::string_view block)>& consume);

// The whole content of the file at `path`, or the OS error text.
[[nodiscard]] Result<std::string> read_whole_file(const std::filesystem::path& path);

// The full path of the running executable, or the OS error text.
[[nodiscard]] Result<std::filesystem::path> current_executable();

}  // namespace korvel::platform
