#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "main/result.hpp"

namespace korvel::platform {

// A file open for writing. Other handles may read, write, rename and delete
// the file meanwhile (an ordinary descriptor on POSIX; full sharing on Windows).
class FileWriter {
 public:
  enum class Mode { kAppend, kTruncate };

  // Opens `path` for writing, created if absent; kTruncate empties it,
  // kAppend writes after its end. Fails with the OS error text.
  [[nodiscard]] static Result<FileWriter> open(const std::filesystem::path& path, Mode mode);

  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  // Writes all of `data`. Fails with the OS error text.
  [[nodiscard]] Result<void> write(std::string_view data);

  // Hands everything written to the OS and closes the file. Fails with the
  // OS error text; the file is closed either way.
  [[nodiscard]] Result<void> flush_and_close();

 private:
  explicit FileWriter(int handle) : handle_(handle) {}
  int handle_ = -1;
};

// Renames `from` to `to`, replacing a file at `to`. Fails with the OS error text.
[[nodiscard]] Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the file `from` to `to`, replacing a file at `to`. Fails with the OS
// error text. Blocking.
[[nodiscard]] Result<void> copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// An exclusive advisory lock on an existing file or directory, held until the
// object goes away. Locks conflict between processes and between threads of
// one process; nothing is written to the file system.
class FileLock {
 public:
  // Takes the lock on `path` without waiting: nullopt when another holder has
  // it; the OS error text when `path` cannot be opened.
  [[nodiscard]] static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int handle) : handle_(handle) {}
  int handle_ = -1;
};

}  // namespace korvel::platform
