/*
 * Checks and runs one call from the page. The name is looked up in the command table, and the JSON
 * arguments are reduced to optional strings in key order. The handler then runs either inline or
 * on a background thread of the host. run_guarded turns exceptions into rejections, so a handler
 * that throws still produces a reply.
 */
#include "main/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "main/command_table.hpp"

namespace korvel {
namespace {

// Null args means every key is absent. For download_installer, {"url":"u","expectedHash":null}
// gives ["u", nullopt], while {"url":5} fails with "expected a string or null, got number". Keys
// the command does not list are ignored.
Result<std::vector<std::optional<std::string>>> read_args(const CommandEntry& entry, const Json& args) {
  std::vector<std::optional<std::string>> values;
  values.reserve(entry.arg_keys.size());
  if (!args.is_null() && !args.is_object()) {
    return fail("invalid arguments for command \"" + std::string(entry.name) + "\": expected an object");
  }
  for (std::string_view key : entry.arg_keys) {
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end() || it->is_null()) {
      values.emplace_back(std::nullopt);
    } else if (it->is_string()) {
      values.emplace_back(it->get<std::string>());
    } else {
      return fail("invalid argument \"" + std::string(key) + "\" for command \"" + std::string(entry.name) +
                  "\": expected a string or null, got " + it->type_name());
    }
  }
  return values;
}

// A command that throws has a bug; the page still gets an answer.
Result<Json> run_guarded(const CommandEntry& entry, const CommandCall& call) {
  try {
    return entry.handler(call);
  } catch (const std::exception& e) {
    return fail(std::string(entry.name) + " failed: " + e.what());
  } catch (...) {
    return fail(std::string(entry.name) + " failed");
  }
}

}  // namespace

Dispatcher::Dispatcher(AppHandle& app, CoreSettings settings) : app_(app), settings_(std::move(settings)) {}

void Dispatcher::invoke(std::string_view name, const Json& args, Reply reply) const {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) {
    reply(fail("unknown command \"" + std::string(name) + "\""));
    return;
  }
  auto values = read_args(*entry, args);
  if (!values) {
    reply(Unexpected(std::move(values.error())));
    return;
  }
  if (entry->execution == Execution::kSync) {
    reply(run_guarded(*entry, CommandCall{app_, settings_, std::move(*values)}));
    return;
  }
  // Shared so that the reply can still be reached in the catch below if spawn_background throws
  // after the lambda took its copy.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  try {
    // Settings are copied and entry points into the static table, so the work does not depend on
    // this dispatcher; app is captured by reference.
    app_.spawn_background(
        [&app = app_, settings = settings_, entry, shared_reply, values = std::move(*values)]() mutable {
          (*shared_reply)(run_guarded(*entry, CommandCall{app, settings, std::move(values)}));
        });
  } catch (const std::exception& e) {
    (*shared_reply)(fail(std::string("unable to start command \"") + std::string(name) + "\": " + e.what()));
  }
}

}  // namespace korvel
