// The real host and front end with the release server and trust anchor given
// on the command line, and an autopilot script added to the page: the
// end-to-end test drives the whole wizard through it.
//   wizard_e2e_host RELEASE_ORIGIN CA_FILE

#include <cstdio>

#include "main/embedded_files.hpp"
#include "main/gtk_app_context.hpp"
#include "main/gtk_host.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wizard_e2e_host RELEASE_ORIGIN CA_FILE\n");
    return 2;
  }
  auto context = korvel::assemble_on_startup_thread([&] {
    korvel::AppContext c = korvel::product_app_context(korvel::embedded_front_end());
    c.settings.release_origin = argv[1];
    c.settings.ca_file = argv[2];
    return c;
  });
  if (!context) return 101;
  auto ran = korvel::run_gtk_host(std::move(*context));
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 101;
  }
  return 0;
}
