/*
 * Turns the progress and state payloads into ordered JSON objects, so their keys come out in the
 * order they are set, and sends a download state through the app handle's emit.
 */
#include "main/payloads.hpp"

#include <cmath>

namespace korvel {

Json ProgressPayload::to_json() const {
  Json j = Json::object();
  j["downloaded"] = downloaded;
  j["total"] = total;
  // E.g. a speed computed as 0.0/0.0 is NaN and goes out as null.
  j["speed_mbps"] = std::isfinite(speed_mbps) ? Json(speed_mbps) : Json(nullptr);
  j["percent"] = percent;
  j["eta_seconds"] = eta_seconds;
  return j;
}

Json StatePayload::to_json() const {
  Json j = Json::object();
  j["status"] = status;
  j["message"] = message;
  return j;
}

void emit_download_state(AppHandle& app, std::string_view status, std::string_view message) {
  app.emit(kDownloadStateEvent, StatePayload{std::string(status), std::string(message)}.to_json());
}

}  // namespace korvel
