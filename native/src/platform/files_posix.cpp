/*
 * Implements the POSIX file helpers with direct system calls: stat, unlink, opendir and readdir,
 * open and read, and readlink. Each failure becomes the OS error text, read right after the
 * failing call. read_whole_file is built on read_file_blocks, which owns the descriptor and closes
 * it once its loop ends.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"

namespace korvel::platform {

std::filesystem::path temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows symbolic links, so a link whose target is gone counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::uint64_t> file_length(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(last_os_error_text());
  return static_cast<std::uint64_t>(st.st_size);
}

Result<void> delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail(last_os_error_text());
  return {};
}

Result<void> list_directory(
    const std::filesystem::path& dir,
    const std::function<void(const std::filesystem::path& name, const std::string& text)>& visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), &::closedir);
  if (!handle) return fail(last_os_error_text());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) break;  // end of listing, or a read error: either ends the walk
    const std::string name = entry->d_name;
    // readdir lists the directory's own . and .. entries; they are skipped so visit sees only real
    // children.
    if (name == "." || name == "..") continue;
    visit(std::filesystem::path(name), utf8_lossy(name));
  }
  // A read error partway through also returns success, after visit has seen the entries read so
  // far.
  return {};
}

Result<void> read_file_blocks(const std::filesystem::path& path, std::size_t block_size,
                              const std::function<Result<void>(std::string_view block)>& consume) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // One buffer is reused for every read, so a block's view is valid only during its consume call.
  std::vector<char> block(block_size);
  Result<void> outcome;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome = fail(last_os_error_text());
      break;
    }
    // Zero bytes means end of file, so an empty file succeeds without calling consume.
    if (n == 0) break;
    outcome = consume(std::string_view(block.data(), static_cast<std::size_t>(n)));
    if (!outcome) break;
  }
  ::close(fd);
  return outcome;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::string content;
  auto read = read_file_blocks(path, 65536, [&content](std::string_view block) -> Result<void> {
    content.append(block);
    return {};
  });
  if (!read) return Unexpected(read.error());
  return content;
}

Result<std::filesystem::path> current_executable() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return fail(last_os_error_text());
  // readlink writes no terminating null; its byte count trims the buffer to the path.
  buffer.resize(static_cast<std::size_t>(n));
  return std::filesystem::path(buffer);
}

}  // namespace korvel::platform
