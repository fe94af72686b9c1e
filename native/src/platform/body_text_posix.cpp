#include <iconv.h>

#include <cerrno>

#include "platform/body_text.hpp"
#include "platform/text.hpp"

namespace korvel::platform {

std::optional<std::string> decode_legacy_encoding(std::string_view bytes, const char* encoding) {
  iconv_t cd = ::iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = ::iconv(cd, &in, &in_left, &dst, &dst_left);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    // An invalid byte is replaced and skipped; an incomplete sequence at the
    // end is replaced as a whole.
    append_utf8(out, 0xFFFD);
    if (error == EINVAL) break;
    ++in;
    --in_left;
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace korvel::platform
