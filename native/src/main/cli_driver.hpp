#pragma once

#include <ostream>
#include <span>
#include <string>

namespace korvel {

// The command-line driver:
//   korvel-bootstrapper-cli [--release-origin URL] [--ca-file PATH] invoke COMMAND [ARGS_JSON]
// Sends one call through the dispatcher and writes one JSON object per line to
// `out`: each event as {"event":NAME,"payload":PAYLOAD}, the reply as
// {"ok":RESULT} or {"error":MESSAGE}. Returns when the reply is written and the
// background work the call started has ended: 0 after a success, 1 after a
// rejection, 2 for a usage error (explained on `err`).
int run_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace korvel
