/*
 * Answers requests on the application scheme from the embedded file table. register_app_scheme
 * marks the scheme secure and hands WebKit a heap-allocated FileTable as user data, which the
 * destroy callback deletes. For each request, serve resolves the path against that table and
 * decompresses the chosen file. It then either finishes the request with a 200 response carrying
 * the bytes and headers, or fails it with a not-found error.
 */
#include "main/gtk_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "main/serving_rules.hpp"

namespace korvel {
namespace {

// Boxes the span so it can travel as the scheme handler's gpointer user data.
struct FileTable {
  std::span<const EmbeddedFile> files;
};

void finish_not_found(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// fetch() sees no content type unless it is also among the HTTP headers.
void finish_with_file(WebKitURISchemeRequest* request, const EmbeddedFile& file, std::string bytes) {
  // The decompressed bytes move to the heap so the GBytes can wrap them without another copy; the
  // free function deletes the string once the last reference to the body is dropped.
  auto* owned = new std::string(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  const std::string content_type(file.content_type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // Only HTML documents carry the policy header; every other type gets Content-Type alone.
  if (is_html(file.content_type)) {
    const std::string policy(kContentSecurityPolicy);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops the three references created in this function once the request has been finished with
  // them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const FileTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is treated as the root, which resolves to the index page.
  const EmbeddedFile* file = resolve_request(table->files, path != nullptr ? path : "/");
  if (file == nullptr) {
    finish_not_found(request, "no such file");
    return;
  }
  // A file that fails to decompress is reported as not found, with the decompression message as
  // the error text.
  auto bytes = decompress(*file);
  if (!bytes) {
    finish_not_found(request, bytes.error());
    return;
  }
  finish_with_file(request, *file, std::move(*bytes));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files) {
  // Registered as secure, not local: a local scheme cannot fetch from itself.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        kAppScheme);
  // The span inside the table only points into `files`, which is why `files` must outlive the
  // context.
  webkit_web_context_register_uri_scheme(context, kAppScheme, &serve, new FileTable{files},
                                         [](gpointer p) { delete static_cast<FileTable*>(p); });
}

}  // namespace korvel
