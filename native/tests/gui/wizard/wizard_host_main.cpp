// The real host and front end with the release server and trust anchor given
// on the command line. Built twice: with an autopilot script added to the page
// (wizard_e2e_host, which the end-to-end test drives the whole wizard through)
// and with the plain page (gui_demo_host, for screenshots and manual tries).
//   wizard_e2e_host RELEASE_ORIGIN CA_FILE

#include <cstdio>

#include "main/embedded_files.hpp"
#include "main/gtk_app_context.hpp"
#include "main/gtk_host.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RELEASE_ORIGIN CA_FILE\n", argv[0]);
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
