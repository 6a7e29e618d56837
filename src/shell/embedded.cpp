// The window icons and the page bridge, compiled in.
#include "helpers/json_writer.h"
#include "shell/shell.h"

namespace pennox::shell {

namespace embedded {
extern const std::string_view kIcon32Png;
extern const std::string_view kIcon128Png;
extern const std::string_view kIcon256Png;
extern const std::string_view kBridgeJs;
}  // namespace embedded

namespace {

GdkPixbuf* pixbuf_from_png(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* out = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    out = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it returns, so a reference of our own is taken before the loader
    // is released below.
    if (out) g_object_ref(out);
  }
  g_object_unref(loader);
  return out;
}

}  // namespace

// The caller owns the list and one reference to each pixbuf. An icon that fails to decode is left
// out.
GList* window_icons() {
  GList* list = nullptr;
  for (auto png : {embedded::kIcon32Png, embedded::kIcon128Png, embedded::kIcon256Png})
    if (GdkPixbuf* pb = pixbuf_from_png(png)) list = g_list_append(list, pb);
  return list;
}

std::string bridge_script(std::string_view label) {
  std::string out(embedded::kBridgeJs);
  // The call can only be appended to a bare expression, so a trailing semicolon must go: a script
  // ending in "});" becomes "})(" followed by the label as a JSON string and ");".
  while (!out.empty() && (out.back() == '\n' || out.back() == ';' || out.back() == ' '))
    out.pop_back();
  out += "(";
  json::write_string(out, label);
  out += ");\n";
  return out;
}

}  // namespace pennox::shell
