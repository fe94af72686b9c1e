#include "main/embedded_files.hpp"

#include <brotli/decode.h>

namespace korvel {

Result<std::string> decompress(const EmbeddedFile& file) {
  // One spare byte lets a stream that is longer than recorded show up as a
  // size mismatch instead of passing as a truncated copy.
  std::string bytes(file.size + 1, '\0');
  std::size_t decoded = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
    return fail("embedded file " + std::string(file.path) + " is damaged");
  }
  bytes.resize(decoded);
  return bytes;
}

}  // namespace korvel
