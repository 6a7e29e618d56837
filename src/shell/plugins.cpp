// The plug-in operations that the pages reach through the IPC bridge (after the permission
// check): events, windows and web views, application information, opening links, restart and
// the current deep link. HTTP and the updater have files of their own.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "helpers/json_writer.h"
#include "shell/core/opener.h"
#include "shell/shell.h"

namespace pennox::shell {

namespace {

// A value of another type counts as missing: {"label": 5} gives the fallback, just as an absent
// key or a non-object `args` does, so these readers do not throw on what a page sends.
std::string str_arg(const nlohmann::json& args, const char* key, std::string fallback = {}) {
  if (args.is_object() && args.contains(key) && args[key].is_string())
    return args[key].get<std::string>();
  return fallback;
}

// Read as a double so that a page may send a fraction, which is cut towards zero: 800.9 becomes
// 800.
int int_arg(const nlohmann::json& args, const char* key, int fallback) {
  if (args.is_object() && args.contains(key) && args[key].is_number())
    return static_cast<int>(args[key].get<double>());
  return fallback;
}

bool bool_arg(const nlohmann::json& args, const char* key, bool fallback) {
  if (args.is_object() && args.contains(key) && args[key].is_boolean())
    return args[key].get<bool>();
  return fallback;
}

std::string dump(const nlohmann::json& v) {
  return json::dump(v);
}

// An unrealized window has no GdkWindow to place it on a monitor, so the primary monitor stands
// in, then the first; with none at all the window stays where it is.
void center_window(GtkWindow* w) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                            : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  // The area's own origin is added because a monitor or its panels may shift it: an 800x600 window
  // in a 1920x1050 area at (0, 30) goes to (560, 255).
  gtk_window_move(w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// The web engine's version stands for the shell's own.
std::string fmt_version() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

nlohmann::json size_json(int w, int h) {
  return {{"width", w}, {"height", h}};
}

}  // namespace

// Called by handle_message, which turns an exception thrown here into a rejection. HTTP and
// updater calls take the reply with them; a call that matches no branch falls through to the
// rejection at the end.
void Shell::run_plugin(Window& caller, const std::string& op, const nlohmann::json& args,
                       ReplyPtr reply) {
  const std::string_view full = op;
  auto bar = full.find('|');
  // The length is the bar's position less the seven characters skipped: with the bar at 12, the
  // facility is characters 7 to 11 and the name starts at 13.
  std::string facility(full.substr(7, bar - 7));
  std::string name(full.substr(bar + 1));

  if (facility == "http") return http_operation(caller, op, args, reply);
  if (facility == "updater") return updater_operation(op, args, reply);

  if (facility == "event") {
    std::string event = str_arg(args, "event");
    if (event.empty()) return reply->reject_text("an event needs a name");
    // `args` is const, so operator[] may only be used on a key that exists; the contains test has
    // to come first. An event sent without a payload carries null.
    std::string payload = args.contains("payload") ? dump(args["payload"]) : "null";
    // The unsaved flag is set before the event goes out, and only a payload of exactly true sets
    // it: anything else, or no payload, clears it. close_wait_over reads it later. emit then runs
    // the shell's own listeners before it reaches the windows, the caller included if it listens.
    if (name == "emit") {
      // The page's own word on unsaved work decides whether a close it does not answer goes on.
      if (event == kWindowUnsavedEvent) caller.unsaved = args.contains("payload") && args["payload"] == true;
      emit(event, payload);
    } else if (name == "emit_to") {
      // The target is either a label or an object that holds one. If neither gives a label,
      // emit_to finds no window, since none can be created with an empty label, and the call still
      // resolves. Unlike emit, this does not reach the shell's own listeners.
      std::string target = str_arg(args, "target", "");
      if (target.empty() && args.contains("target") && args["target"].is_object())
        target = str_arg(args["target"], "label");
      emit_to(target, event, payload);
    } else if (name == "listen") {
      // emit_to skips a window that has not registered the event, and a newly committed page load
      // clears the registrations. Listening for the close request also changes how the window
      // closes: offer_close_to_page then holds the close and asks the page.
      caller.listened.insert(event);
    } else if (name == "unlisten") {
      caller.listened.erase(event);
    }
    return reply->resolve("null");
  }

  if (facility == "window" || facility == "webview") {
    if (name == "create" || name == "create_webview_window") {
      // The options may be nested under "options" or be the arguments themselves.
      const nlohmann::json& o = args.contains("options") ? args["options"] : args;
      WindowOptions w;
      w.label = str_arg(o, "label");
      w.url = str_arg(o, "url", "index.html");
      w.title = str_arg(o, "title", std::string(kProductName));
      w.width = int_arg(o, "width", 800);
      w.height = int_arg(o, "height", 600);
      // Zero means no minimum: create_window sets the size hint only if one of the two is above
      // zero.
      w.min_width = int_arg(o, "minWidth", 0);
      w.min_height = int_arg(o, "minHeight", 0);
      w.resizable = bool_arg(o, "resizable", true);
      w.visible = bool_arg(o, "visible", true);
      w.focus = bool_arg(o, "focus", true);
      w.center = bool_arg(o, "center", false);
      w.decorations = bool_arg(o, "decorations", true);
      // A window of the application shows the application's own pages only.
      if (w.url.find("://") != std::string::npos && !w.url.starts_with(kLocalOrigin))
        return reply->reject_text("a window may only show the application's own pages");
      // An empty label or one already in use comes back as an error text, before any window is
      // made.
      if (auto err = create_window(w)) return reply->reject_text(*err);
      return reply->resolve("null");
    }
    if (name == "get_all_windows" || name == "get_all_webviews") {
      nlohmann::json labels = nlohmann::json::array();
      for (auto& [label, w] : windows_) labels.push_back(label);
      return reply->resolve(dump(labels));
    }
    // Without a label the operation acts on the caller's own window. Creating and listing come
    // before this lookup because they need no existing window.
    std::string label = str_arg(args, "label", caller.label);
    Window* w = find_window(label);
    if (!w) return reply->reject_text("window not found: " + label);
    GtkWidget* widget = GTK_WIDGET(w->window);
    int width = 0, height = 0, x = 0, y = 0;
    // This destroys the window without a delete-event, so the page is not asked again. The destroy
    // handler erases the Window, which leaves `w`, and `caller` if it closed itself, dangling:
    // only the local label and the reply may be used afterwards.
    if (name == "close") {
      close_window(label);
      return reply->resolve("null");
    }
    if (name == "hide") {
      // Hiding the only window on screen would leave the program running with nothing to show.
      // A window that shows once its page has painted counts as on screen.
      bool other_visible = false;
      for (auto& [other, ow] : windows_)
        if (ow.get() != w && shown_or_due(*ow)) other_visible = true;
      // With main shown and login due, main may be hidden, but login is then refused. Hiding a
      // window that is already hidden passes.
      if (!other_visible && shown_or_due(*w))
        return reply->reject_text("the last visible window cannot be hidden: " + label);
      // With show_due left set, the page's later paint report or the end of the paint wait would
      // bring the window back. reveal must come before the hide, since it may present the window
      // and so show it again.
      w->show_due = w->present_due = false;
      reveal(*w);  // one hidden while unseen is put back where it shows next time
      gtk_widget_hide(widget);
      // The main page's first step at a start ends in one of these two: hidden behind the sign-in
      // window, or shown.
      if (label == "main") note_start("main-hidden");
      return reply->resolve("null");
    }
    // A resolved reply does not mean the window is on screen: show_window only notes the request
    // until the page has painted. Asking for focus also shows a hidden window.
    if (name == "show" || name == "set_focus") {
      if (label == "main") note_start("main-show-asked");
      show_window(*w, name == "set_focus");
      return reply->resolve("null");
    }
    if (name == "painted") {
      // Only a page's own window: its first frame is drawn, on the page's background colour.
      if (w != &caller) return reply->reject_text("a page tells only its own window's paint");
      // A page reports twice: without "frame" its first paint lets a due window be mapped, still
      // unseen where the display allows it; with "frame" the mapped window is revealed.
      window_painted(*w, str_arg(args, "background"), bool_arg(args, "frame", false));
      return reply->resolve("null");
    }
    if (name == "center") {
      center_window(w->window);
      return reply->resolve("null");
    }
    if (name == "toggle_maximize") {
      if (gtk_window_is_maximized(w->window))
        gtk_window_unmaximize(w->window);
      else
        gtk_window_maximize(w->window);
      return reply->resolve("null");
    }
    if (name == "title")
      return reply->resolve(
          dump(gtk_window_get_title(w->window) ? gtk_window_get_title(w->window) : ""));
    if (name == "is_visible")
      return reply->resolve(gtk_widget_get_visible(widget) ? "true" : "false");
    if (name == "is_focused")
      return reply->resolve(gtk_window_is_active(w->window) ? "true" : "false");
    if (name == "is_maximized")
      return reply->resolve(gtk_window_is_maximized(w->window) ? "true" : "false");
    if (name == "is_resizable")
      return reply->resolve(gtk_window_get_resizable(w->window) ? "true" : "false");
    if (name == "is_decorated")
      return reply->resolve(gtk_window_get_decorated(w->window) ? "true" : "false");
    if (name == "is_closable" || name == "is_maximizable" || name == "is_minimizable" ||
        name == "is_enabled")
      return reply->resolve("true");
    if (name == "is_minimized" || name == "is_fullscreen" || name == "is_always_on_top")
      return reply->resolve("false");
    if (name == "scale_factor")
      return reply->resolve(std::to_string(gtk_widget_get_scale_factor(widget)));
    if (name == "inner_size" || name == "outer_size" || name == "webview_size") {
      gtk_window_get_size(w->window, &width, &height);
      // GTK measures in logical pixels and the page is given device pixels: 800x600 at a scale of
      // 2 is reported as 1600x1200.
      int s = gtk_widget_get_scale_factor(widget);
      return reply->resolve(dump(size_json(width * s, height * s)));
    }
    if (name == "inner_position" || name == "outer_position" || name == "webview_position") {
      gtk_window_get_position(w->window, &x, &y);
      return reply->resolve(dump({{"x", x}, {"y", y}}));
    }
    if (name == "theme") return reply->resolve("null");
    if (name == "internal_toggle_devtools") {
      if (WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view))
        webkit_web_inspector_show(inspector);
      return reply->resolve("null");
    }
  }

  if (facility == "app") {
    if (name == "name") return reply->resolve(dump(std::string(kProductName)));
    if (name == "version") return reply->resolve(dump(std::string(kVersion)));
    if (name == "identifier") return reply->resolve(dump(std::string(kIdentifier)));
    if (name == "shell_version") return reply->resolve(dump(fmt_version()));
    if (name == "bundle_type") return reply->resolve("null");
    if (name == "supports_multiple_windows") return reply->resolve("true");
  }

  if (facility == "opener" && name == "open_url") {
    std::string url = str_arg(args, "url");
    // What gets launched is the address opener_target returns, not the page's text.
    auto target = opener_target(url);
    if (!target) return reply->reject_text("url not allowed: " + url);
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(target->c_str(), nullptr, &err)) {
      // The message belongs to the error, so it is copied before the error is freed.
      std::string text = err ? err->message : "cannot open the address";
      if (err) g_error_free(err);
      return reply->reject_text(text);
    }
    return reply->resolve("null");
  }

  if (facility == "process" && name == "restart") {
    // The pointers refer to the strings in options_.argv, and execv needs the closing null. On
    // success the process is replaced: no destructor runs and no reply is sent, and buffered
    // output would be lost without the flush. Reaching the rejection means that execv failed.
    std::vector<char*> argv;
    for (const auto& a : options_.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::cout.flush();
    ::execv("/proc/self/exe", argv.data());
    return reply->reject_text(std::string("restart failed: ") + std::strerror(errno));
  }

  if (facility == "deep-link" && name == "get_current") {
    // on_second_instance sets the link, for this program's own command line too. Reading does not
    // clear it, and the one-element array has the same form as the payload of the deep-link event.
    if (!current_deep_link_) return reply->resolve("null");
    return reply->resolve(dump(nlohmann::json::array({*current_deep_link_})));
  }

  reply->reject_text("Command " + op + " is not supported by this shell");
}

}  // namespace pennox::shell
