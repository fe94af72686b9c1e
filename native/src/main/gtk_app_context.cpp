/*
 * Describes the product's main window and runs context assembly on a dedicated thread with an 8
 * MiB stack. The job struct lives on the caller's stack and is passed to the thread by pointer.
 * The caller joins the thread before reading the job, so every write the thread made is complete
 * by then.
 */
#include "main/gtk_app_context.hpp"

#include <pthread.h>

#include <exception>
#include <optional>

#include "platform/os_error.hpp"

namespace korvel {
namespace {

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;

struct StartupJob {
  std::function<AppContext()> assemble;
  std::optional<AppContext> context;
  std::string failure;
};

// Catches everything so that no exception leaves the thread entry; an empty context then marks the
// failure.
void* run_startup_job(void* raw) {
  auto* job = static_cast<StartupJob*>(raw);
  try {
    job->context = job->assemble();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

// The settings keep their defaults.
AppContext product_app_context(std::span<const EmbeddedFile> files) {
  AppContext context;
  context.title = "Korvel助手安装向导";
  context.app_id = "com.korvel.bootstrapper";
  context.width = 700;
  context.height = 520;
  context.background = "#0A0E27";
  context.start_uri = "app://localhost/index.html";
  context.files = files;
  context.icon_png = window_icon_png();
  return context;
}

Result<AppContext> assemble_on_startup_thread(std::function<AppContext()> assemble) {
  StartupJob job{std::move(assemble), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // If the stack-size request fails, no thread is created and that error code is reported.
  int error = pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, &run_startup_job, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    return fail("unable to create thread with 8MiB stack: " + platform::os_error_text(error));
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    return fail("the application context failed during its creation: " + job.failure);
  }
  return std::move(*job.context);
}

}  // namespace korvel
