#pragma once

#include <span>
#include <string_view>

#include "main/embedded_files.hpp"

namespace korvel {

// The content security policy every HTML document is served with.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src 'self' *; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'";

// The Content-Type for a file by the extension of `path` (html, js, css, txt,
// png; the text types in UTF-8); "application/octet-stream" for any other.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

// Whether a response of `content_type` is an HTML document.
[[nodiscard]] bool is_html(std::string_view content_type);

// The file that answers a request for `path` (the URI's path, starting with
// '/'): the root is "/index.html"; a path naming a file is that file; any
// other path tries path + ".html", then path + "/index.html", then falls back
// to "/index.html". Names match case-sensitively. nullptr only when `files`
// has no "/index.html".
[[nodiscard]] const EmbeddedFile* resolve_request(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace korvel
