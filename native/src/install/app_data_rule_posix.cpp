/*
 * Makes the XDG-style rule the fallback-directory rule of this build.
 */
#include "install/install_dir.hpp"

namespace korvel {

const AppDataRule& platform_app_data_rule() { return kPosixAppDataRule; }

}  // namespace korvel
