#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/file_ops.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace korvel::platform {

std::expected<FileWriter, FileWriter::OpenError> FileWriter::open(const std::filesystem::path& path,
                                                                  Mode mode) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kAppend ? O_APPEND : 0);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return std::unexpected(OpenError{false, last_os_error_text()});
  FileWriter writer(fd);
  // Where the file system offers no such locks (some network file systems),
  // writing goes on unguarded rather than not at all.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return std::unexpected(OpenError{true, os_error_text(EWOULDBLOCK)});
  }
  if (mode == Mode::kTruncate && ::ftruncate(fd, 0) != 0) {
    return std::unexpected(OpenError{false, last_os_error_text()});
  }
  return writer;
}

FileWriter::FileWriter(FileWriter&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileWriter::~FileWriter() {
  if (handle_ >= 0) ::close(handle_);
}

Result<void> FileWriter::write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(handle_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes go straight to the OS, so there is nothing to hand over but the
// close itself, whose error (e.g. a full disk on a network file system) counts.
Result<void> FileWriter::flush_and_close() {
  const int fd = std::exchange(handle_, -1);
  if (::close(fd) != 0) return fail(last_os_error_text());
  return {};
}

Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error_text());
  return {};
}

Result<void> copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto out = FileWriter::open(to, FileWriter::Mode::kTruncate);
  if (!out) return fail(out.error().message);
  auto copied = read_file_blocks(from, 1 << 20, [&out](std::string_view block) { return out->write(block); });
  if (!copied) return copied;
  return out->flush_and_close();
}

}  // namespace korvel::platform
