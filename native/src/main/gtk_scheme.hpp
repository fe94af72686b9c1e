#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

#include <span>

#include "main/embedded_files.hpp"

namespace korvel {

// The scheme of the application origin, app://localhost/.
inline constexpr const char* kAppScheme = "app";
// Every page of the application lives under this prefix.
inline constexpr std::string_view kAppOrigin = "app://localhost/";

// Registers the application scheme on `context` as a secure scheme whose
// requests are answered from `files` only (decompressed per request; HTML
// with the content security policy header). `files` must outlive `context`.
// Main thread; call once per context, before any load.
void register_app_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files);

}  // namespace korvel
