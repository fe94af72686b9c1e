#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "main/app_handle.hpp"
#include "main/json.hpp"

namespace korvel {

inline constexpr std::string_view kDownloadProgressEvent = "download-progress";
inline constexpr std::string_view kDownloadStateEvent = "download-state";
inline constexpr std::string_view kInstallStateEvent = "install-state";

// Payload of "download-progress".
struct ProgressPayload {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  double speed_mbps = 0.0;  // written as null when not finite
  std::uint32_t percent = 0;
  std::uint32_t eta_seconds = 0;

  [[nodiscard]] Json to_json() const;
};

// Payload of "download-state" and "install-state".
struct StatePayload {
  std::string status;
  std::string message;

  // Keys in the order status, message.
  [[nodiscard]] Json to_json() const;
};

// Emits "download-state" with `status` and `message`; failures are dropped.
void emit_download_state(AppHandle& app, std::string_view status, std::string_view message);

}  // namespace korvel
