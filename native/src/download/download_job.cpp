/*
 * Runs one installer download end to end. download_installer picks the URL and expected digest,
 * then runs run_job on a thread of its own and turns any escaping exception into an error event
 * and result. run_job claims the temporary directory through RunningJob and resumes any partial
 * file with a Range header. It then feeds the HTTP client's head and body callbacks into a
 * Transfer. Transfer opens the partial file on a 2xx head, appends body bytes and emits throttled
 * progress; on other statuses it buffers the error page. Transfer::outcome turns the exchange into
 * a user-facing failure or nullopt, after which finish_download moves and verifies the file.
 */
#include "download/download_job.hpp"

#include <future>
#include <mutex>
#include <set>

#include "download/download_math.hpp"
#include "download/finish_download.hpp"
#include "main/payloads.hpp"
#include "platform/body_text.hpp"
#include "platform/file_ops.hpp"
#include "platform/files.hpp"
#include "platform/http_client.hpp"
#include "release/download_config.hpp"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;

// Error pages are kept only for their first 200 bytes; this bounds what a
// misbehaving server can make the job hold in memory.
constexpr std::size_t kErrorBodyCap = 64 * 1024;

// Returned both when this process already runs a job in the directory and when FileWriter::open
// reports the partial file as busy.
constexpr std::string_view kAlreadyRunning = "已有下载任务正在进行，请等待其结束后再试";

// Marks a temporary directory as having a job in this process, for the
// life of the object; a second job there is refused rather than made to wait.
// (Another process writing the same partial file is kept out by the file's
// own lock, see FileWriter::open.)
class RunningJob {
 public:
  // The set and its mutex are shared by all instances, so the insert result says whether any other
  // live RunningJob already holds this directory.
  explicit RunningJob(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::lock_guard lock(mutex());
    admitted_ = dirs().insert(dir_).second;
  }
  // Only an admitted object erases, so a refused second job cannot remove the entry of the job
  // that is still running.
  ~RunningJob() {
    if (!admitted_) return;
    std::lock_guard lock(mutex());
    dirs().erase(dir_);
  }
  // With copying allowed, two objects could erase the same entry and free the directory while its
  // job still runs.
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;
  bool admitted() const { return admitted_; }

 private:
  // Function-local statics are initialised on first use, so every RunningJob sees the same mutex
  // and set.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::filesystem::path>& dirs() {
    static std::set<std::filesystem::path> d;
    return d;
  }
  std::filesystem::path dir_;
  bool admitted_ = false;
};

struct JobInputs {
  std::string url;
  std::optional<std::string> expected_hash;
};

// An empty caller hash counts as absent, and so does an empty configured hash, so expected_hash is
// non-empty whenever present, as FinishedTransfer requires. The config is read even when both
// arguments are given.
JobInputs choose_inputs(std::optional<std::string> url, std::optional<std::string> expected_hash,
                        const DownloadOptions& options) {
  const DownloadConfig config = read_download_config_for(options.release_origin);
  JobInputs inputs{url ? std::move(*url) : config.url, std::nullopt};
  if (expected_hash && !expected_hash->empty()) {
    inputs.expected_hash = std::move(*expected_hash);
  } else if (!config.hash.empty()) {
    inputs.expected_hash = config.hash;
  }
  return inputs;
}

// The test seam replaces the wall clock; the value only feeds the cache-defeating t= parameter.
std::int64_t unix_now(const DownloadOptions& options) {
  if (options.unix_seconds) return options.unix_seconds();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The state of one transfer, fed by the HTTP client's callbacks.
class Transfer {
 public:
  // `downloaded` starts as the length already on disk and is the offset the Range header asked
  // for.
  Transfer(AppHandle& app, const DownloadOptions& options, std::filesystem::path temp_path,
           std::uint64_t downloaded)
      : app_(app), options_(options), temp_path_(std::move(temp_path)), downloaded_(downloaded) {}

  bool on_head(const platform::HttpResponseHead& head) {
    status_ = head.status;
    content_type_ = head.header("content-type").value_or("");
    // Returning true without opening the file leaves file_ empty, which makes on_body buffer the
    // body as an error page.
    if (status_ < 200 || status_ > 299) return true;  // the error page is read below
    // Content-Range is used for 206 because it states the whole package size. For 200,
    // Content-Length is used, and a missing or unreadable value gives 0.
    total_ = status_ == 206 ? content_range_total(head.header("content-range").value_or(""))
                            : parse_decimal(head.header("content-length").value_or("")).value_or(0);
    auto mode = platform::FileWriter::Mode::kAppend;
    // Example: 300 bytes are on disk, but the server answers 200 with the whole body, so the count
    // restarts at 0 and the file is truncated.
    if (status_ == 200 && downloaded_ > 0) {
      downloaded_ = 0;  // the server ignored the range: start again
      mode = platform::FileWriter::Mode::kTruncate;
    }
    auto file = platform::FileWriter::open(temp_path_, mode);
    if (!file) {
      // The failure is kept in local_failure_, and outcome() reports it ahead of whatever the
      // exchange itself returned.
      local_failure_ = file.error().busy ? std::string(kAlreadyRunning) : file.error().message;
      return false;
    }
    file_.emplace(std::move(*file));
    // The progress clock starts at the head, so the first rate covers body time only, and the
    // bytes counted from the resume point.
    last_report_ = now();
    bytes_at_last_report_ = downloaded_;
    return true;
  }

  bool on_body(std::string_view piece) {
    if (!file_) {
      // The append keeps only the room left under the cap. Example: with 65,000 bytes held, a
      // 1,000-byte piece adds 536, and after that it adds nothing.
      error_body_.append(piece.substr(0, kErrorBodyCap - std::min(kErrorBodyCap, error_body_.size())));
      return true;
    }
    if (auto written = file_->write(piece); !written) {
      local_failure_ = written.error();
      return false;
    }
    downloaded_ += piece.size();
    const auto at = now();
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(at - last_report_);
    // Progress is emitted only once the interval has passed. The speed uses only the bytes since
    // the last report over the time since then.
    if (since > report_interval(downloaded_, total_)) {
      const ProgressPayload progress =
          compute_progress(downloaded_, total_, downloaded_ - bytes_at_last_report_, at - last_report_);
      app_.emit(kDownloadProgressEvent, progress.to_json());
      last_report_ = at;
      bytes_at_last_report_ = downloaded_;
    }
    return true;
  }

  // The job's failure after the exchange, or nullopt when the file is complete.
  std::optional<std::string> outcome(const std::expected<void, platform::HttpError>& exchange) {
    // The checks run in order. Local failures and client setup errors come first and emit no
    // event. Next come network failures, then error statuses with their decoded page, then a
    // transfer that broke off after a 2xx head. The final flush comes last and also emits no
    // event.
    if (local_failure_) return local_failure_;
    if (!exchange && exchange.error().kind == platform::HttpFailure::kClientSetup) {
      return exchange.error().description;
    }
    const bool error_status = status_ != 0 && (status_ < 200 || status_ > 299);
    // A status of 0 means no head arrived, so any failed exchange without one counts as a network
    // failure.
    if (!exchange && (exchange.error().kind == platform::HttpFailure::kNoResponse || status_ == 0)) {
      return report("网络请求失败: " + exchange.error().description + "（请检查网络连接或 URL 是否正确）");
    }
    if (error_status) {
      // An error page that broke off counts as an empty one.
      const std::string text = exchange ? platform::decode_body_text(error_body_, content_type_) : "";
      // utf8_prefix cuts at 200 bytes without splitting a character, so the event text stays valid
      // UTF-8.
      return report("服务器返回错误 (" + status_line_text(status_) + "): " + utf8_prefix(text, 200));
    }
    if (!exchange) return report("下载中断: " + exchange.error().description);
    if (!file_) return "the response ended before its head";  // an HTTP client bug, not a user's problem
    if (auto closed = file_->flush_and_close(); !closed) return closed.error();
    return std::nullopt;
  }

  std::uint64_t total() const { return total_; }

 private:
  Clock::time_point now() const { return options_.now ? options_.now() : Clock::now(); }

  std::string report(std::string message) {
    emit_download_state(app_, "error", message);
    return message;
  }

  AppHandle& app_;
  // Held by reference; the options outlive the Transfer because both live in run_job's scope.
  const DownloadOptions& options_;
  std::filesystem::path temp_path_;
  std::uint64_t downloaded_;
  std::uint64_t total_ = 0;
  int status_ = 0;
  std::string content_type_;
  std::string error_body_;
  // Engaged only after a 2xx head opened the file; on_body relies on this to tell package bytes
  // from an error page.
  std::optional<platform::FileWriter> file_;
  std::optional<std::string> local_failure_;
  Clock::time_point last_report_{};
  std::uint64_t bytes_at_last_report_ = 0;
};

Result<void> run_job(AppHandle& app, const JobInputs& inputs, const DownloadOptions& options) {
  const std::filesystem::path dir = platform::temp_dir();
  // The guard lives until run_job returns, so the directory stays claimed through
  // finish_download's move and verification.
  const RunningJob running(dir);
  if (!running.admitted()) return fail(std::string(kAlreadyRunning));

  // The tag in the name ties the partial file to this digest or URL, so another package never
  // resumes into it.
  const std::filesystem::path temp_path = dir / temp_file_name(file_tag(inputs.expected_hash, inputs.url));
  const std::filesystem::path final_path = dir / kFinalInstallerName;
  (void)platform::delete_file(final_path);
  // A missing partial file reads as 0, which means a fresh download with no Range header.
  const std::uint64_t downloaded = platform::file_length(temp_path).value_or(0);
  emit_download_state(
      app, "downloading",
      "正在下载安装包...（已下载 " + std::to_string(downloaded / kBytesPerMegabyte) + " MB）");

  // Identity encoding keeps the body bytes equal to the file bytes, so the Range offset and the
  // size check count the same thing.
  platform::HttpRequest request{
      .url = with_time_parameter(inputs.url, unix_now(options)),
      .headers = {{"Accept-Encoding", "identity"}},
      .connect_timeout = options.connect_timeout,
      .total_timeout = options.total_timeout,
      .ca_file = options.ca_file,
  };
  // Example: 1,000 bytes on disk give "bytes=1000-", an open-ended range from the resume point.
  if (downloaded > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(downloaded) + "-");

  Transfer transfer(app, options, temp_path, downloaded);
  const auto exchange = platform::http_get(
      request, {.on_head = [&](const platform::HttpResponseHead& head) { return transfer.on_head(head); },
                .on_body = [&](std::string_view piece) { return transfer.on_body(piece); }});
  if (auto failure = transfer.outcome(exchange)) return fail(std::move(*failure));
  // The total goes along so that finish_download can check the size when no digest is known.
  return finish_download(app, {temp_path, final_path, inputs.expected_hash, transfer.total()}, options);
}

}  // namespace

// The inputs are chosen on the caller's thread before the job thread starts.
Result<void> download_installer(AppHandle& app, std::optional<std::string> url,
                                std::optional<std::string> expected_hash, const DownloadOptions& options) {
  const JobInputs inputs = choose_inputs(std::move(url), std::move(expected_hash), options);
  try {
    // The reference capture holds because get() blocks until run_job returns, and get() rethrows
    // anything run_job threw, which the handlers below catch.
    return std::async(std::launch::async, [&] { return run_job(app, inputs, options); }).get();
  } catch (const std::exception& e) {
    emit_download_state(app, "error", "下载任务异常终止");
    return fail(std::string("下载异常: ") + e.what());
  } catch (...) {
    emit_download_state(app, "error", "下载任务异常终止");
    return fail("下载异常: unknown fault");
  }
}

}  // namespace korvel
