/*
 * Computes SHA-256 through OpenSSL's EVP interface. new_context makes an owned context already set
 * up for SHA-256, the data or file blocks go through EVP_DigestUpdate, and finish_hex finalises
 * the context and renders the digest as lower-case hex. A context that cannot be created or
 * finished throws std::bad_alloc, while a failed update during a file read becomes an error
 * result.
 */
#include <openssl/evp.h>

#include <memory>

#include "platform/files.hpp"
#include "platform/sha256.hpp"

namespace korvel::platform {
namespace {

constexpr std::size_t kReadBlock = 65536;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext new_context() {
  DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  return ctx;
}

std::string finish_hex(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw std::bad_alloc();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so the byte 0x3c becomes "3c".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string sha256_hex(std::string_view data) {
  DigestContext ctx = new_context();
  EVP_DigestUpdate(ctx.get(), data.data(), data.size());
  return finish_hex(ctx.get());
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  DigestContext ctx = new_context();
  auto read = read_file_blocks(path, kReadBlock, [&ctx](std::string_view block) -> Result<void> {
    if (EVP_DigestUpdate(ctx.get(), block.data(), block.size()) != 1)
      return fail("SHA-256 computation failed");
    return {};
  });
  if (!read) return Unexpected(read.error());
  return finish_hex(ctx.get());
}

}  // namespace korvel::platform
