/*
 * Finishes a completed transfer. After a fixed pause it moves the temporary file to the final
 * path, by rename or by the test seam, and falls back to copying and then deleting the temporary
 * file. It then checks the final file by SHA-256 when a digest is known, or by the server-stated
 * size when one is known, and otherwise skips the check. A file that fails either check is deleted
 * before the failure is returned; "complete" is emitted only after everything passes.
 */
#include "download/finish_download.hpp"

#include <thread>

#include "main/payloads.hpp"
#include "platform/file_ops.hpp"
#include "platform/files.hpp"
#include "platform/sha256.hpp"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// Lowering both sides makes the hex comparison ignore case: "AB12" matches "ab12".
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The final path is cleared first so the rename can take its place. A failed rename clears it
// again before the copy.
Result<void> move_into_place(AppHandle& app, const FinishedTransfer& t, const DownloadOptions& options) {
  (void)platform::delete_file(t.final_path);
  const auto renamed = options.rename_file ? options.rename_file(t.temp_path, t.final_path)
                                           : platform::rename_replacing(t.temp_path, t.final_path);
  if (renamed) return {};
  emit_download_state(app, "downloading", "正在完成文件处理...");
  (void)platform::delete_file(t.final_path);
  if (auto copied = platform::copy_replacing(t.temp_path, t.final_path); !copied) {
    return fail("文件处理失败: " + copied.error());
  }
  (void)platform::delete_file(t.temp_path);
  return {};
}

Result<void> verify_digest(AppHandle& app, const FinishedTransfer& t) {
  emit_download_state(app, "verifying", "正在校验文件完整性...");
  auto digest = platform::sha256_file_hex(t.final_path);
  // When the digest cannot be read, the read error is returned and the final file is kept.
  if (!digest) return Unexpected(digest.error());
  if (ascii_lower(*digest) == ascii_lower(*t.expected_hash)) return {};
  (void)platform::delete_file(t.final_path);
  return fail("文件校验失败（SHA256 不匹配），请重新下载");
}

Result<void> verify_size(AppHandle& app, const FinishedTransfer& t) {
  emit_download_state(app, "verifying", "正在校验文件大小...");
  const auto length = platform::file_length(t.final_path);
  if (!length) {
    (void)platform::delete_file(t.final_path);
    return fail("读取文件信息失败: " + length.error());
  }
  // Only an exact byte count passes; a short or long file is deleted.
  if (*length == t.total) return {};
  (void)platform::delete_file(t.final_path);
  return fail("文件大小校验失败：预期 " + std::to_string(t.total) + " 字节，实际 " + std::to_string(*length) +
              " 字节，请重新下载");
}

}  // namespace

Result<void> finish_download(AppHandle& app, const FinishedTransfer& transfer,
                             const DownloadOptions& options) {
  // The test seam replaces the real 500 ms sleep.
  if (options.pause) {
    options.pause(500ms);
  } else {
    std::this_thread::sleep_for(500ms);
  }
  if (auto moved = move_into_place(app, transfer, options); !moved) return moved;
  if (transfer.expected_hash) {
    if (auto verified = verify_digest(app, transfer); !verified) return verified;
  } else if (transfer.total > 0) {
    if (auto verified = verify_size(app, transfer); !verified) return verified;
  }
  emit_download_state(app, "complete", "下载完成");
  return {};
}

}  // namespace korvel
