#pragma once

#include <functional>
#include <string_view>

#include "main/app_handle.hpp"
#include "main/core_settings.hpp"
#include "main/json.hpp"
#include "main/result.hpp"

namespace korvel {

// Receives the outcome of one call: the JSON result or the rejection message.
using Reply = std::function<void(Result<Json>)>;

// Routes calls by name to the command table. `app` must outlive every call and
// every piece of background work started through it; the dispatcher itself
// may go away while asynchronous calls still run.
class Dispatcher {
 public:
  Dispatcher(AppHandle& app, CoreSettings settings);

  // Calls `reply` exactly once. Unknown names and arguments that are neither
  // absent, null nor a string are rejected before any command runs, with a
  // message naming the command (and the key). Synchronous commands run and
  // reply on the calling thread before invoke() returns; asynchronous ones run
  // on a background thread of the host and reply from there.
  void invoke(std::string_view name, const Json& args, Reply reply) const;

 private:
  AppHandle& app_;
  CoreSettings settings_;
};

}  // namespace korvel
