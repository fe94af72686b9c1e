#pragma once

#include <nlohmann/json.hpp>

namespace korvel {

// Every JSON value crossing the bridge; objects keep their insertion order so
// that serialised records come out in their documented key order.
using Json = nlohmann::ordered_json;

}  // namespace korvel
