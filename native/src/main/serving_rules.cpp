/*
 * Maps request paths to embedded files, and file names to content types, by linear scans over
 * small tables. resolve_request tries progressively looser matches and ends at the index page, so
 * an unmatched path gets the single-page front end whenever that page exists.
 */
#include "main/serving_rules.hpp"

#include <array>
#include <string>
#include <utility>

namespace korvel {
namespace {

constexpr std::string_view kIndex = "/index.html";

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".png", "image/png"},
}};

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const EmbeddedFile& file : files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  // Only the last path segment is checked; with no '/', npos + 1 wraps to 0 and the whole path is
  // used.
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  for (const auto& [extension, type] : kTypes) {
    // The name must be longer than the extension, so a file named just ".js" gets
    // application/octet-stream.
    if (name.size() > extension.size() && name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

bool is_html(std::string_view content_type) { return content_type.starts_with("text/html"); }

const EmbeddedFile* resolve_request(std::span<const EmbeddedFile> files, std::string_view path) {
  if (path.empty() || path == "/") return find_file(files, kIndex);
  if (const EmbeddedFile* file = find_file(files, path)) return file;
  const std::string base(path);
  if (const EmbeddedFile* file = find_file(files, base + ".html")) return file;
  // For "/docs/" this tries "/docs/index.html"; for "/docs" it tries "/docs/index.html" only after
  // "/docs.html" has missed.
  const std::string inside = base.ends_with('/') ? base + "index.html" : base + "/index.html";
  if (const EmbeddedFile* file = find_file(files, inside)) return file;
  return find_file(files, kIndex);
}

}  // namespace korvel
