// Placeholder until the download job lands.
#include "download/download_job.hpp"

namespace korvel {

Result<void> download_installer(AppHandle&, std::optional<std::string>, std::optional<std::string>,
                                const DownloadOptions&) {
  return fail("not built yet");
}

}  // namespace korvel
