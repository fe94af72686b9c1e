#pragma once

#include <string_view>

namespace korvel {

// Name of the script message handler (with reply) that carries invoke calls.
inline constexpr std::string_view kInvokeHandlerName = "korvelInvoke";

// The user script injected into the top frame at document start. It defines
// window.__KORVEL_HOST__ (commands.invoke, events.listen/unlisten, plus
// invoke and event.listen for the older layout) and the drag-region facility.
// Calls go out as the JSON text {"name":..., "args":...}; replies come back as
// the JSON text {"ok": result} or {"error": message}.
[[nodiscard]] std::string_view bridge_script();

// A script delivering `events_json` (a JSON array of {"event","payload"}
// objects) to the page's listeners, in order.
[[nodiscard]] std::string event_delivery_script(std::string_view events_json);

}  // namespace korvel
