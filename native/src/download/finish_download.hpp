#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "download/download_job.hpp"
#include "main/app_handle.hpp"
#include "main/result.hpp"

namespace korvel {

// What a finished transfer hands over: the complete, closed temporary file.
struct FinishedTransfer {
  std::filesystem::path temp_path;
  std::filesystem::path final_path;
  std::optional<std::string> expected_hash;  // never empty when present
  std::uint64_t total = 0;                   // size the server stated; 0 = none
};

// After a 500 ms pause, moves the temporary file to the final path (by
// rename, else by copy), verifies it by digest or by stated size, deleting a
// file that fails, and emits "complete". Fails with the user-facing message;
// none of its failures emits an "error" event. Blocking.
[[nodiscard]] Result<void> finish_download(AppHandle& app, const FinishedTransfer& transfer,
                                           const DownloadOptions& options);

}  // namespace korvel
