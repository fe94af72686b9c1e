#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "main/result.hpp"

namespace korvel {

// One front-end file compiled into the program, stored Brotli-compressed.
struct EmbeddedFile {
  // Path under the application origin, starting with '/': "/index.html".
  std::string_view path;
  // The value of the response's Content-Type.
  std::string_view content_type;
  std::span<const unsigned char> compressed;
  // Length of the original bytes.
  std::size_t size = 0;
};

// The files compiled into this executable. Each GUI executable links the one
// source that the embedder generates for it; the core does not define it.
[[nodiscard]] std::span<const EmbeddedFile> embedded_front_end();

// The original bytes of `file`, or the reason they cannot be recovered (the
// stored data is not a valid Brotli stream of `file.size` bytes). Any thread.
[[nodiscard]] Result<std::string> decompress(const EmbeddedFile& file);

}  // namespace korvel
