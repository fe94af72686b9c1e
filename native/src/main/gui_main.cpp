// The GUI program: the wizard in its window.

#include <cstdio>

#include "main/embedded_files.hpp"
#include "main/gtk_app_context.hpp"
#include "main/gtk_host.hpp"

namespace {

// The same status the host exits with when the web view's content process ends.
constexpr int kStartupFailure = 101;

}  // namespace

// Builds the app context before GTK starts; either failure is printed to stderr and ends with
// status 101.
int main() {
  auto context = korvel::assemble_on_startup_thread(
      [] { return korvel::product_app_context(korvel::embedded_front_end()); });
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return kStartupFailure;
  }
  auto ran = korvel::run_gtk_host(std::move(*context));
  if (!ran) {
    std::fprintf(stderr, "error while running bootstrapper: %s\n", ran.error().c_str());
    return kStartupFailure;
  }
  return 0;
}
