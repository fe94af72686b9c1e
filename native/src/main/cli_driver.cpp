/*
 * Runs one command from the command line. parse_args separates the options from the invoke clause,
 * a CliHandle stands in for the window host, and a Dispatcher sends the call. Events and the final
 * reply are written as compact JSON lines under one mutex, so lines from background threads never
 * interleave. run_cli waits on a promise for the reply, then for all background threads, and only
 * then picks the exit status.
 */
#include "main/cli_driver.hpp"

#include <future>
#include <mutex>
#include <optional>

#include "main/background_work.hpp"
#include "main/dispatcher.hpp"

namespace korvel {
namespace {

constexpr const char* kUsage =
    "usage: korvel-bootstrapper-cli [--release-origin URL] [--ca-file PATH] invoke COMMAND "
    "[ARGS_JSON]\n";

// Writes compact output on one line, and replaces invalid UTF-8 instead of letting dump throw.
std::string dump_line(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A host without a window: events and the reply become lines of output.
class CliHandle final : public AppHandle {
 public:
  explicit CliHandle(std::ostream& out) : out_(out) {}
  // Joins the remaining work before the members are destroyed, so no thread is still writing
  // through out_.
  ~CliHandle() override { work_.wait_idle(); }

  void emit(std::string_view event, const Json& payload) noexcept override {
    try {
      Json line = Json::object();
      line["event"] = event;
      line["payload"] = payload;
      write(line);
    } catch (...) {
      // An event that cannot be written is dropped.
    }
  }
  std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
  void spawn_background(std::function<void()> work) override { work_.spawn(std::move(work)); }
  void minimize_window() noexcept override {}
  void close_window() noexcept override {}
  void start_dragging() noexcept override {}

  void write(const Json& line) {
    const std::string text = dump_line(line) + "\n";
    std::lock_guard lock(mutex_);
    out_ << text << std::flush;
  }
  void wait_idle() { work_.wait_idle(); }

 private:
  std::ostream& out_;
  std::mutex mutex_;
  BackgroundWork work_;
};

struct CliArgs {
  CoreSettings settings;
  std::string command;
  Json args = Json::object();
};

std::optional<CliArgs> parse_args(std::span<const std::string> argv, std::ostream& err) {
  CliArgs parsed;
  std::size_t i = 0;
  // Options are read up to the word invoke; an option with no value after it is reported as
  // unknown.
  for (; i < argv.size() && argv[i] != "invoke"; ++i) {
    if ((argv[i] == "--release-origin" || argv[i] == "--ca-file") && i + 1 < argv.size()) {
      if (argv[i] == "--release-origin") {
        parsed.settings.release_origin = argv[++i];
      } else {
        parsed.settings.ca_file = argv[++i];
      }
    } else {
      err << "unknown option: " << argv[i] << "\n" << kUsage;
      return std::nullopt;
    }
  }
  // After invoke there must be a command and at most one JSON argument: with invoke at i=0, sizes
  // 2 and 3 pass, while 1 and 4 are rejected.
  if (i + 1 >= argv.size() || argv.size() - i > 3) {
    err << kUsage;
    return std::nullopt;
  }
  parsed.command = argv[i + 1];
  if (i + 2 < argv.size()) {
    // JSON that is not an object passes here; the dispatcher rejects it later.
    parsed.args = Json::parse(argv[i + 2], nullptr, /*allow_exceptions=*/false);
    if (parsed.args.is_discarded()) {
      err << "ARGS_JSON is not valid JSON\n" << kUsage;
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace

int run_cli(std::span<const std::string> argv, std::ostream& out, std::ostream& err) {
  auto parsed = parse_args(argv, err);
  if (!parsed) return 2;
  CliHandle handle(out);
  // For asynchronous commands the reply can arrive on a background thread, so it is passed back
  // through a promise.
  std::promise<bool> replied;
  {
    // The dispatcher ends with this scope, and asynchronous work that is still running carries its
    // own copy of the settings.
    Dispatcher dispatcher(handle, parsed->settings);
    dispatcher.invoke(parsed->command, parsed->args, [&](Result<Json> reply) {
      Json line = Json::object();
      if (reply) {
        line["ok"] = std::move(*reply);
      } else {
        line["error"] = std::move(reply.error());
      }
      handle.write(line);
      replied.set_value(reply.has_value());
    });
  }
  const bool ok = replied.get_future().get();
  handle.wait_idle();
  return ok ? 0 : 1;
}

}  // namespace korvel
