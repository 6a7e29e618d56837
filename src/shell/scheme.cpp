// Serving the embedded front end under the local origin, with the content-security policy (and
// the script digests) on every HTML page.
#include <libsoup/soup.h>

#include "shell/shell.h"

namespace pennox::shell {

namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
            std::string_view mime, const std::string* policy) {
  // WebKit may read the stream after this function has returned, so the body moves to the heap and
  // is deleted with the last reference to the bytes. The stream holds a reference of its own,
  // which is why ours can be dropped at once.
  auto* bytes = new std::string(std::move(body));
  GBytes* b = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer s) { delete static_cast<std::string*>(s); }, bytes);
  gsize size = g_bytes_get_size(b);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(b);
  g_bytes_unref(b);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  // A string_view need not end in a null, which the C calls require.
  std::string type(mime);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void serve_scheme_request(Shell& shell_ref, WebKitURISchemeRequest* request) {
  Shell* shell = &shell_ref;
  try {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The closing slash keeps out an address whose host merely begins with the local one.
    std::string origin = std::string(kLocalOrigin) + "/";
    if (!uri || !std::string_view(uri).starts_with(origin)) {
      finish(request, 404, "Not Found", "", "text/plain", nullptr);
      return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(shell->context().assets, path ? path : "/");
    if (!served) {
      finish(request, 404, "Not Found", "", "text/plain", nullptr);
      return;
    }
    // Type and policy follow the path of the asset found, not the address asked for.
    std::string_view mime = mime_type_for(served->path);
    if (served->path.ends_with(".html")) {
      std::string policy =
          policy_with_digests(shell->context().csp, shell->context().assets.digests(served->path));
      finish(request, 200, "OK", std::move(served->body), mime, &policy);
    } else {
      finish(request, 200, "OK", std::move(served->body), mime, nullptr);
    }
  } catch (...) {
    // No exception may cross into WebKit's C code, and a request left unfinished would keep the
    // page waiting, so it ends with a general error that tells the page nothing of the cause.
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "internal error");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
  }
}

}  // namespace pennox::shell
