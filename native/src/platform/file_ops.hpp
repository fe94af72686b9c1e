#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "main/result.hpp"

namespace korvel::platform {

// A file open for writing. Other handles may read, write, rename and delete
// the file meanwhile (an ordinary descriptor on POSIX; full sharing on Windows).
class FileWriter {
 public:
  enum class Mode { kAppend, kTruncate };

  struct OpenError {
    bool busy;  // another writer holds the file (see open())
    std::string message;
  };

  // Opens `path` for writing, created if absent; kTruncate empties it,
  // kAppend writes after its end. The file is first locked for this writer
  // alone (an advisory lock that other processes and threads honour): while
  // another writer holds it, nothing is changed and the error is `busy`.
  // Otherwise fails with the OS error text.
  [[nodiscard]] static std::expected<FileWriter, OpenError> open(const std::filesystem::path& path,
                                                                 Mode mode);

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
[[nodiscard]] Result<void> rename_replacing(const std::filesystem::path& from,
                                            const std::filesystem::path& to);

// Copies the file `from` to `to`, replacing a file at `to`. Fails with the OS
// error text. Blocking.
[[nodiscard]] Result<void> copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace korvel::platform
