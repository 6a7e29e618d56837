#include "shell/shell.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "helpers/credentials.h"
#include "helpers/json_read.h"
#include "helpers/json_writer.h"
#include "lib/dispatch.h"
#include "frame/panic.h"
#include "shell/core/acl.h"
#include "shell/core/deep_link.h"
#include "shell/core/downloads.h"
#include "shell/core/opener.h"
#include "shell/core/painting.h"

namespace pennox::shell {

namespace {

constexpr const char* kMessageHandler = "pennox";

std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

bool is_local_uri(std::string_view uri) {
  return uri.starts_with(std::string(kLocalOrigin) + "/") || uri == kLocalOrigin;
}

// A blob the page itself made (an exported file it saves through a download link).
bool is_local_blob(std::string_view uri) {
  return uri.starts_with("blob:") && is_local_uri(uri.substr(5));
}

std::string local_url(std::string_view path) {
  std::string p(path);
  if (p.starts_with(kLocalOrigin)) return p;
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  return std::string(kLocalOrigin) + "/" + p;
}

void open_externally(const std::string& uri) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    std::cerr << "cannot open " << uri << ": " << (err ? err->message : "unknown error") << "\n";
    if (err) g_error_free(err);
  }
}

}  // namespace

// ---- replies ----

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(context) {}

Reply::~Reply() {
  if (!sent_) send('0', json_string("the shell dropped the call"));
  if (reply_) webkit_script_message_reply_unref(reply_);
}

void Reply::send(char tag, const std::string& json) {
  if (sent_) return;
  sent_ = true;
  std::string text = tag + json;
  if (reply_) return return_now(text);
  // A page that a reload replaced does not know the id: its answers go nowhere.
  Shell* shell = shell_ ? *shell_ : nullptr;
  Window* w = shell ? shell->find_window(label_) : nullptr;
  if (!w) return;
  std::string script = "window.__PENNOX__&&window.__PENNOX__.__settle(" + std::to_string(id_) +
                       "," + json_string(text) + ")";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void Reply::return_now(const std::string& text) {
  JSCValue* v = jsc_value_new_string(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, v);
  g_object_unref(v);
  webkit_script_message_reply_unref(reply_);
  reply_ = nullptr;
  context_ = nullptr;
}

void Reply::defer(const std::shared_ptr<Shell*>& shell, std::string label, uint64_t id) {
  if (sent_ || !reply_) return;
  return_now("2" + std::to_string(id));
  shell_ = shell;
  label_ = std::move(label);
  id_ = id;
}

void Reply::resolve(const std::string& json) {
  send('1', json);
}
void Reply::reject(const std::string& json) {
  send('0', json);
}
void Reply::reject_text(std::string_view text) {
  send('0', json_string(text));
}

// ---- GLib callbacks: nothing escapes into C ----

struct ShellCallbacks {
  struct ViewData {
    Shell* shell;
    std::string label;
  };

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    try {
      auto r = std::make_shared<Reply>(reply, jsc_value_get_context(value));
      if (!jsc_value_is_string(value)) {
        r->reject_text("malformed IPC message");
        return TRUE;
      }
      char* text = jsc_value_to_string(value);
      std::string message(text ? text : "");
      g_free(text);
      // Taken first: the message may close its own window, and `d` goes with the view.
      Shell* shell = d->shell;
      std::string label = d->label;
      auto alive = shell->alive();
      uint64_t id = shell->next_deferred++;
      shell->handle_message(label, message, r);
      // Answered later, if at all: the message's reply and its context go back to WebKit now.
      r->defer(alive, std::move(label), id);
    } catch (...) {
      // The reply (if made) rejects when it is dropped.
    }
    return TRUE;
  }

  static void free_view_data(gpointer p, GClosure*) { delete static_cast<ViewData*>(p); }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri_c = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string uri = uri_c ? uri_c : "";
    WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
    // A file the page itself made and saves through a download link.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_local_blob(uri)) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_local_uri(uri) || uri == "about:blank" || uri == "about:srcdoc")) {
      // The application moves between its screens without loading a page; a page loads when the
      // shell or the page's own code asks (a window's first load, a reload). A link or a form in
      // what the page shows (an empty or relative address in an answer, say) would replace the
      // page and drop what the writer has not saved: refused.
      if (how != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
          how != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED &&
          how != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED)
        return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // Another origin never loads in the application's windows; a link the author followed opens
    // in the system's browser instead.
    bool followed = how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    webkit_navigation_action_is_user_gesture(action);
    webkit_policy_decision_ignore(decision);
    if (followed && !is_local_uri(uri))
      if (auto target = opener_target(uri)) open_externally(*target);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    if (d->label == "main" && event == WEBKIT_LOAD_STARTED) d->shell->note_start("load-started");
    if (d->label == "main" && event == WEBKIT_LOAD_FINISHED) {
      d->shell->main_loaded_ = true;
      // A page loaded again has lost the steps: it is told them all, not only a new one.
      start_mark("load-finished");
      d->shell->tell_start_marks();
    }
    if (d->label == "login" && event == WEBKIT_LOAD_FINISHED)
      d->shell->note_start("login-load-finished");
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (d->label == "main") d->shell->note_start("load-committed");
    if (d->label == "login") d->shell->note_start("login-load-committed");
    // A new page has its own listeners, and the page it replaced takes no more answers: its
    // requests end here (the bridge of a replaced page ignores what their calls answer).
    if (Window* w = d->shell->find_window(d->label)) w->listened.clear();
    d->shell->cancel_requests_of(d->label);
  }

  static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    if (d->label == "main") d->shell->note_start("window-mapped");
    if (d->label == "login") d->shell->note_start("login-mapped");
    return FALSE;
  }

  static gboolean on_reveal_due(gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    try {
      if (Window* w = d->shell->find_window(d->label)) {
        w->reveal_wait = 0;
        d->shell->reveal(*w);
      }
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_held_back_due(gpointer p) {
    auto* shell = static_cast<Shell*>(p);
    shell->held_back_due_ = 0;
    try {
      shell->load_held_back();
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_paint_wait_over(gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    try {
      d->shell->paint_wait_over(d->label);
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }

  static void on_destroy(GtkWidget*, gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    try {
      d->shell->on_window_destroyed(d->label);
    } catch (...) {
    }
  }

  // The window's close button (or the window manager): the page may store its work first.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    try {
      return d->shell->offer_close_to_page(d->label) ? TRUE : FALSE;
    } catch (...) {
      return FALSE;
    }
  }

  static gboolean on_close_wait_over(gpointer p) {
    auto* d = static_cast<ViewData*>(p);
    try {
      d->shell->close_wait_over(d->label);
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_main_show_due(gpointer p) {
    auto* shell = static_cast<Shell*>(p);
    shell->main_show_ = 0;
    try {
      shell->show_main_unless_any_shown();
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_quit_signal(gpointer p) {
    try {
      static_cast<Shell*>(p)->quit_requested();
    } catch (...) {
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_quit_wait_over(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }

  static void free_data(gpointer p) { delete static_cast<ViewData*>(p); }

  // On the main loop: the hand-overs the single instance's own thread has taken meanwhile.
  static gboolean on_hand_overs_waiting(gpointer p) {
    auto* shell = static_cast<Shell*>(p);
    try {
      if (shell->instance_)
        for (const auto& h : shell->instance_->take_pending()) shell->on_second_instance(h);
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }

  static GtkWidget* on_automation_create_view(WebKitAutomationSession*, gpointer p) {
    auto* shell = static_cast<Shell*>(p);
    Window* w = shell->find_window("main");
    return w ? GTK_WIDGET(w->view) : nullptr;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer p) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "ostrane-pennox");
    unsigned v[3] = {0, 0, 0};
    std::sscanf(std::string(kVersion).c_str(), "%u.%u.%u", &v[0], &v[1], &v[2]);
    webkit_application_info_set_version(info, static_cast<guint64>(v[0]),
                                        static_cast<guint64>(v[1]), static_cast<guint64>(v[2]));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), p);
  }

  // A download goes to the user's download folder under its safe, free name; it never replaces a
  // file (WebKit refuses to overwrite, so a file that appears meanwhile fails the download).
  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested,
                                        gpointer) {
    try {
      auto path = download_destination(suggested ? suggested : "");
      if (!path) {
        std::cerr << "download refused: no download folder or no free name in it" << std::endl;
        webkit_download_cancel(download);
        return TRUE;
      }
      gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
      if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
      }
      webkit_download_set_allow_overwrite(download, FALSE);
      webkit_download_set_destination(download, uri);
      g_free(uri);
    } catch (...) {
      webkit_download_cancel(download);
    }
    return TRUE;
  }

  // Which page asked for a download: it is told how the download ended.
  struct DownloadData {
    std::shared_ptr<Shell*> shell;
    std::string label;
    std::string url;
    bool failed = false;
  };

  static void free_download_data(gpointer p, GClosure*) { delete static_cast<DownloadData*>(p); }

  static void tell_download_end(DownloadData& d, const std::string& payload) {
    if (Shell* shell = *d.shell) shell->emit_to(d.label, std::string(kDownloadEndedEvent), payload);
  }

  static void on_download_failed(WebKitDownload*, GError* error, gpointer p) {
    auto* d = static_cast<DownloadData*>(p);
    std::string reason = error && error->message ? error->message : "unknown error";
    std::cerr << "download failed: " << reason << std::endl;
    try {
      d->failed = true;
      tell_download_end(
          *d, "{\"url\":" + json_string(d->url) + ",\"error\":" + json_string(reason) + "}");
    } catch (...) {
    }
  }

  // Also comes after a failure: only a download that did not fail is finished.
  static void on_download_finished(WebKitDownload* download, gpointer p) {
    auto* d = static_cast<DownloadData*>(p);
    try {
      if (d->failed) return;
      const gchar* dest = webkit_download_get_destination(download);
      std::string name;
      if (dest) {
        gchar* path = g_filename_from_uri(dest, nullptr, nullptr);
        name = std::filesystem::path(path ? path : dest).filename().string();
        g_free(path);
      }
      tell_download_end(*d,
                        "{\"url\":" + json_string(d->url) + ",\"name\":" + json_string(name) + "}");
    } catch (...) {
    }
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer p) {
    auto* shell = static_cast<Shell*>(p);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    try {
      auto d = std::make_unique<DownloadData>(DownloadData{shell->alive(), "", "", false});
      WebKitWebView* view = webkit_download_get_web_view(download);
      for (const auto& [label, w] : shell->windows_)
        if (view && w->view == view) d->label = label;
      const char* url = webkit_uri_request_get_uri(webkit_download_get_request(download));
      d->url = url ? url : "";
      // One copy of the data for both ends, freed with the download.
      g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), d.get());
      g_signal_connect_data(download, "finished", G_CALLBACK(on_download_finished), d.release(),
                            free_download_data, GConnectFlags(0));
    } catch (...) {
      // Not followed: the page's wait for its end runs out.
    }
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer p) {
    serve_scheme_request(*static_cast<Shell*>(p), request);
  }
};

// ---- the shell ----

Shell::Shell(std::shared_ptr<frame::AppState> state, ApplicationContext context, ShellOptions options)
    : state_(std::move(state)), context_(std::move(context)), options_(std::move(options)) {}

Shell::~Shell() {
  // Results that transfers post from now on are dropped, and those still in flight end.
  *alive_ = nullptr;
  for (auto& [rid, req] : http_requests)
    if (req->job) req->job->cancel();
  // No hand-over reaches this shell any more (the answering thread ends with the instance).
  if (instance_) instance_->on_pending(nullptr);
  if (main_show_) g_source_remove(main_show_);
  if (held_back_due_) g_source_remove(held_back_due_);
  for (guint id : signal_watches_) g_source_remove(id);
  for (auto& [label, w] : windows_) {
    if (w->close_wait) g_source_remove(w->close_wait);
    if (w->paint_wait) g_source_remove(w->paint_wait);
    if (w->reveal_wait) g_source_remove(w->reveal_wait);
  }
  if (window_css_) g_object_unref(window_css_);
  http_requests.clear();
  if (web_context_) g_object_unref(web_context_);
}

void Shell::setup_context() {
  std::string data = (options_.webview_data_dir / "data").string();
  std::string cache = (options_.webview_data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // Under WebDriver only, for the memory benchmark: a limit on the web process's memory
  // (PENNOX_WEB_MEMORY_LIMIT_MB) past which WebKit makes it collect and give memory back.
  WebKitMemoryPressureSettings* pressure = nullptr;
  if (const char* limit = std::getenv("PENNOX_WEB_MEMORY_LIMIT_MB");
      options_.automation && limit && std::atoi(limit) > 0) {
    pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, std::atoi(limit));
  }
  if (pressure) {
    web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                   manager, "memory-pressure-settings", pressure,
                                                   nullptr));
    webkit_memory_pressure_settings_free(pressure);
  } else {
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  }
  std::string cookies = (options_.webview_data_dir / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(manager);

  std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(),
                                         ShellCallbacks::on_scheme_request, this, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());

  g_signal_connect(web_context_, "download-started",
                   G_CALLBACK(ShellCallbacks::on_download_started), this);

  if (options_.automation) {
    // The benchmark's forced collection, built beside the program; never loaded otherwise.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
      webkit_web_context_set_web_extensions_directory(
          web_context_, (exe.parent_path() / "automation-extension").c_str());
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(ShellCallbacks::on_automation_started), this);
  }
}

WebKitWebView* Shell::new_view(const std::string& label) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::string allow = std::string(kLocalOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  std::string script = bridge_script(label);
  WebKitUserScript* us =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  g_signal_connect_data(
      ucm, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
      G_CALLBACK(ShellCallbacks::on_message), new ShellCallbacks::ViewData{this, label},
      ShellCallbacks::free_view_data, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kMessageHandler,
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  if (paints_on_cpu())
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  // Every window's page runs in one web process: a second window (the sign-in window beside the
  // hidden main one) would otherwise cost a whole process of its own.
  // A related view brings its web context and its automation along: neither is given with it.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
  auto* view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", ucm,
                             "settings", settings, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                             ucm, "settings", settings, "is-controlled-by-automation",
                             options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);
  g_signal_connect(view, "decide-policy", G_CALLBACK(ShellCallbacks::on_decide_policy), this);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(ShellCallbacks::on_load_changed),
                        new ShellCallbacks::ViewData{this, label}, ShellCallbacks::free_view_data,
                        GConnectFlags(0));
  return view;
}

std::optional<std::string> Shell::create_window(const WindowOptions& o) {
  if (o.label.empty()) return "a window needs a label";
  if (find_window(o.label)) return "a window with label `" + o.label + "` already exists";
  auto w = std::make_unique<Window>();
  w->label = o.label;
  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window, o.title.c_str());
  gtk_window_set_default_size(w->window, o.width, o.height);
  gtk_window_set_resizable(w->window, o.resizable);
  gtk_window_set_decorated(w->window, o.decorations);
  gtk_window_set_role(w->window, o.label.c_str());
  if (GList* icons = window_icons()) {
    gtk_window_set_icon_list(w->window, icons);
    g_list_free_full(icons, g_object_unref);
  }
  if (o.min_width > 0 || o.min_height > 0) {
    GdkGeometry g{};
    g.min_width = o.min_width;
    g.min_height = o.min_height;
    gtk_window_set_geometry_hints(w->window, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  if (o.center) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
  w->view = new_view(o.label);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  g_signal_connect_data(w->window, "destroy", G_CALLBACK(ShellCallbacks::on_destroy),
                        new ShellCallbacks::ViewData{this, o.label}, ShellCallbacks::free_view_data,
                        GConnectFlags(0));
  g_signal_connect_data(w->window, "delete-event", G_CALLBACK(ShellCallbacks::on_delete_event),
                        new ShellCallbacks::ViewData{this, o.label}, ShellCallbacks::free_view_data,
                        GConnectFlags(0));
  g_signal_connect_data(w->window, "map-event", G_CALLBACK(ShellCallbacks::on_mapped),
                        new ShellCallbacks::ViewData{this, o.label}, ShellCallbacks::free_view_data,
                        GConnectFlags(0));
  if (o.load)
    webkit_web_view_load_uri(w->view, local_url(o.url).c_str());
  else
    w->held_back_url = local_url(o.url);
  gtk_widget_show(GTK_WIDGET(w->view));
  // Realized now, a hidden window has the size it was given when it is shown later. Every window
  // starts hidden: it shows once its page has painted.
  gtk_widget_realize(GTK_WIDGET(w->window));
  Window& created = *w;
  windows_.emplace(o.label, std::move(w));
  apply_background(created);
  if (o.label == "login") note_start("login-created");
  if (o.visible) show_window(created, o.focus);
  return std::nullopt;
}

std::optional<std::string> background_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  for (char c : text.substr(1))
    if (!g_ascii_isxdigit(c)) return std::nullopt;
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

void Shell::apply_background(Window& w) {
  GdkRGBA colour;
  if (!gdk_rgba_parse(&colour, background_.c_str())) return;
  webkit_web_view_set_background_color(w.view, &colour);
  // What the window itself draws where the view has not yet.
  if (!window_css_) {
    window_css_ = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(window_css_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  std::string css = "window { background-color: " + background_ + "; }";
  gtk_css_provider_load_from_data(window_css_, css.c_str(), -1, nullptr);
  // A compositor shows a window's own pixels from its first frame, black until the window draws:
  // the server fills it with the page's colour instead. Without one, the window is left without
  // a fill of its own, so that what was on the screen stays until the view draws the page.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (gdk && gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(w.window)))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gdk, &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

bool Shell::shown_or_due(const Window& w) {
  return w.show_due || gtk_widget_get_visible(GTK_WIDGET(w.window));
}

void Shell::show_window(Window& w, bool present) {
  if (!w.painted) {
    w.show_due = true;
    w.present_due = w.present_due || present;
    if (!w.paint_wait)
      w.paint_wait = g_timeout_add_full(G_PRIORITY_DEFAULT, kFirstPaintWaitMs,
                                        ShellCallbacks::on_paint_wait_over,
                                        new ShellCallbacks::ViewData{this, w.label},
                                        ShellCallbacks::free_data);
    return;
  }
  present = present || w.present_due;
  w.show_due = w.present_due = false;
  if (w.paint_wait) g_source_remove(w.paint_wait);
  w.paint_wait = 0;
  if (w.label == "main") note_start("window-shown");
  if (gtk_widget_get_visible(GTK_WIDGET(w.window))) {
    if (w.unseen != Window::Unseen::no) w.reveal_present = w.reveal_present || present;
    else if (present) gtk_window_present(w.window);
    return;
  }
  stage(w, present);
}

void Shell::stage(Window& w, bool present) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  // The page paints only in a mapped window, and its frame reaches the window a while after (long
  // on a busy machine): until then the window would show its own fill. A compositor shows a window
  // from its first frame, so it is transparent until the page has drawn there; without one (a
  // bare X server) it is mapped with an empty shape, nothing of it on the screen.
  if (gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
    w.unseen = Window::Unseen::transparent;
    gtk_widget_set_opacity(widget, 0.0);
  } else if (gdk_display_supports_shapes(gtk_widget_get_display(widget))) {
    w.unseen = Window::Unseen::shaped;
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_shape_combine_region(widget, nothing);
    cairo_region_destroy(nothing);
  }
  w.reveal_present = present;
  gtk_widget_show(widget);
  if (w.unseen == Window::Unseen::no) {
    if (present) gtk_window_present(w.window);
    return;
  }
  w.reveal_wait = g_timeout_add_full(G_PRIORITY_DEFAULT, kFirstFrameWaitMs,
                                     ShellCallbacks::on_reveal_due,
                                     new ShellCallbacks::ViewData{this, w.label},
                                     ShellCallbacks::free_data);
}

void Shell::reveal(Window& w) {
  if (w.reveal_wait) g_source_remove(w.reveal_wait);
  w.reveal_wait = 0;
  auto how = w.unseen;
  w.unseen = Window::Unseen::no;
  if (how == Window::Unseen::no) return;
  if (how == Window::Unseen::transparent) gtk_widget_set_opacity(GTK_WIDGET(w.window), 1.0);
  if (how == Window::Unseen::shaped) gtk_widget_shape_combine_region(GTK_WIDGET(w.window), nullptr);
  if (w.label == "main") note_start("window-revealed");
  if (w.label == "login") note_start("login-revealed");
  if (w.reveal_present) gtk_window_present(w.window);
  w.reveal_present = false;
}

void Shell::paint_wait_over(const std::string& label) {
  Window* w = find_window(label);
  if (!w) return;
  w->paint_wait = 0;
  // A page that has not painted by now is shown as it is rather than never.
  w->painted = true;
  if (w->show_due) show_window(*w, false);
  load_held_back();
}

void Shell::load_held_back() {
  if (held_back_due_) g_source_remove(held_back_due_);
  held_back_due_ = 0;
  for (auto& [label, w] : windows_) {
    if (w->held_back_url.empty()) continue;
    std::string url = std::move(w->held_back_url);
    w->held_back_url.clear();
    // A page loaded meanwhile (by WebDriver, say) stays.
    if (!webkit_web_view_get_uri(w->view)) webkit_web_view_load_uri(w->view, url.c_str());
  }
}

WindowOptions sign_in_window_options() {
  WindowOptions o;
  o.label = "login";
  o.url = "/login/login/";
  o.title = "Ostrane - Connexion";
  o.width = 500;
  o.height = 900;
  o.resizable = false;
  o.center = true;
  o.decorations = true;
  return o;
}

void Shell::window_painted(Window& w, const std::string& background, bool frame) {
  if (auto colour = background_colour(background); colour && *colour != background_) {
    background_ = *colour;
    for (auto& [label, other] : windows_) apply_background(*other);
    // The next start's windows take it before their pages say it.
    std::error_code ec;
    std::filesystem::create_directories(options_.webview_data_dir, ec);
    g_file_set_contents((options_.webview_data_dir / "background").c_str(), background_.c_str(),
                        -1, nullptr);
  }
  if (frame) {
    if (w.unseen != Window::Unseen::no) reveal(w);
    // Its first frames are drawn: the pages held back no longer take the web process from it. A
    // moment later, so that the window puts those frames on screen before a page load starts.
    if (held_back_due_) {
      g_source_remove(held_back_due_);
      held_back_due_ = g_timeout_add(kHeldBackAfterFrameMs, ShellCallbacks::on_held_back_due, this);
    }
    return;
  }
  if (w.painted && !w.show_due) return;
  if (w.label == "main") note_start("main-painted");
  if (w.label == "login") note_start("login-painted");
  w.painted = true;
  if (w.show_due) show_window(w, false);
}

Window* Shell::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Shell::close_window(std::string_view label) {
  if (Window* w = find_window(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
}

bool Shell::offer_close_to_page(const std::string& label) {
  Window* w = find_window(label);
  if (!w || !w->listened.count(std::string(kCloseRequestedEvent))) return false;
  emit_to(label, std::string(kCloseRequestedEvent), "null");
  // A page that hangs must not hold the window for ever: after the wait it closes, unless the
  // page said it holds unsaved work (then the next close request asks again).
  if (!w->close_wait)
    w->close_wait = g_timeout_add_full(G_PRIORITY_DEFAULT, kCloseAnswerMs,
                                       ShellCallbacks::on_close_wait_over,
                                       new ShellCallbacks::ViewData{this, label},
                                       ShellCallbacks::free_data);
  return true;
}

void Shell::close_wait_over(const std::string& label) {
  Window* w = find_window(label);
  if (!w) return;
  w->close_wait = 0;
  if (!w->unsaved) close_window(label);
}

void Shell::quit_requested() {
  if (quitting_) return;
  quitting_ = true;
  if (!offer_close_to_page("main")) return gtk_main_quit();
  // The system is ending the program: after the page's wait it ends whatever the page did.
  g_timeout_add(kCloseAnswerMs, ShellCallbacks::on_quit_wait_over, nullptr);
}

void Shell::show_main_unless_any_shown() {
  for (auto& [label, w] : windows_)
    if (shown_or_due(*w)) return;
  if (Window* main = find_window("main")) show_window(*main, true);
}

void Shell::on_window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  if (it->second->close_wait) g_source_remove(it->second->close_wait);
  if (it->second->paint_wait) g_source_remove(it->second->paint_wait);
  if (it->second->reveal_wait) g_source_remove(it->second->reveal_wait);
  windows_.erase(it);
  cancel_requests_of(label);
  load_held_back();
  if (windows_.empty() || (quitting_ && label == "main")) {
    gtk_main_quit();
    return;
  }
  // The sign-in window closed without a sign-in while the main window is hidden: nothing is
  // left on screen, so the application ends rather than live on invisibly.
  if (label == "login" && !auth_succeeded_) {
    Window* main = find_window("main");
    if (main && !shown_or_due(*main)) gtk_main_quit();
  }
}

void Shell::listen(const std::string& event, Listener listener) {
  listeners_.emplace(event, std::move(listener));
}

void Shell::emit(const std::string& event, const std::string& payload_json) {
  if (event == "auth-success") auth_succeeded_ = true;
  auto range = listeners_.equal_range(event);
  std::vector<Listener> matching;
  for (auto it = range.first; it != range.second; ++it) matching.push_back(it->second);
  for (auto& l : matching) l(payload_json);
  std::vector<std::string> labels;
  for (auto& [label, w] : windows_) labels.push_back(label);
  for (const auto& label : labels) emit_to(label, event, payload_json);
}

void Shell::emit_to(std::string_view label, const std::string& event,
                    const std::string& payload_json) {
  Window* w = find_window(label);
  if (!w || !w->listened.count(event)) return;
  std::string script = "window.__PENNOX__&&window.__PENNOX__.__deliver(" + json_string(event) +
                       "," + payload_json + ")";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void Shell::handle_message(const std::string& label, const std::string& message, ReplyPtr reply) {
  Window* w = find_window(label);
  if (!w) return reply->reject_text("the window is gone");
  // Calls are taken only from the application's own pages.
  const char* uri = webkit_web_view_get_uri(w->view);
  if (!uri || !is_local_uri(uri)) return reply->reject_text("IPC is not allowed from this origin");

  auto parsed = json::parse_noting_repeats(message);
  if (!parsed) return reply->reject_text("malformed IPC message");
  nlohmann::json& msg = parsed->value;
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string())
    return reply->reject_text("malformed IPC message");
  std::string cmd = msg["cmd"].get<std::string>();
  nlohmann::json args = msg.contains("args") ? std::move(msg["args"]) : nlohmann::json::object();
  bool bytes = msg.value("bytes", false);

  if (auto refused = check_permission(cmd, label)) return reply->reject_text(*refused);
  if (is_plugin_operation(cmd)) {
    try {
      run_plugin(*w, cmd, args, reply);
    } catch (const std::exception& e) {
      reply->reject_text(e.what());
    }
    return;
  }
  lib::Invocation call{cmd, bytes ? nullptr : &args, bytes, &parsed->repeated};
  lib::Answer answer;
  try {
    if (!lib::dispatch_command(*state_, call, answer))
      return reply->reject_text(lib::unknown_command_text(cmd));
  } catch (const std::exception& e) {
    return reply->reject_text(e.what());
  }
  if (answer.ok)
    reply->resolve(answer.json.empty() ? "null" : answer.json);
  else
    reply->reject(answer.json.empty() ? "null" : answer.json);
}

void Shell::on_second_instance(const HandOver& hand_over) {
  // The deep-link plug-in looks at the arguments first; the program's own callback does nothing.
  static constexpr std::string_view kSchemes[] = {kDeepLinkScheme};
  if (auto url = deep_link_from_args(hand_over.args, kSchemes)) {
    current_deep_link_ = *url;
    std::string payload = "[";
    json::write_string(payload, *url);
    payload += "]";
    emit("deep-link://new-url", payload);
  }
}

int Shell::run(std::unique_ptr<SingleInstance> instance) {
  instance_ = std::move(instance);
  // The page background the last start's pages told, so that no window shows another colour.
  gchar* stored = nullptr;
  gsize stored_size = 0;
  if (g_file_get_contents((options_.webview_data_dir / "background").c_str(), &stored,
                          &stored_size, nullptr)) {
    if (auto colour = background_colour(std::string_view(stored, stored_size))) background_ = *colour;
    g_free(stored);
  }
  setup_context();
  note_start("web-context");
  // Without a token the main page's first act is to open the sign-in window: it opens first, its
  // page loading alone in the web process, and the main page (hidden, as it stays) loads once the
  // sign-in page's first frames are on screen. Under WebDriver, whose session is the main page,
  // the main window comes first and both pages load at once. A read that has not answered by now
  // leaves that to the main page.
  constexpr std::chrono::milliseconds kTokenWait{150};
  bool sign_in_first = helpers::early_token_absent(kTokenWait);
  bool hold_main = sign_in_first && !options_.automation;
  auto open_sign_in = [this] {
    if (auto err = create_window(sign_in_window_options()))
      frame::panic("error while running the application: " + *err);
  };
  if (sign_in_first) note_start("token-absent");
  if (hold_main) {
    open_sign_in();
    held_back_due_ = g_timeout_add(kFirstPaintWaitMs, ShellCallbacks::on_held_back_due, this);
  }
  for (const auto& wc : context_.windows) {
    WindowOptions o;
    o.label = wc.label;
    o.url = wc.url;
    o.title = wc.title;
    o.width = wc.width;
    o.height = wc.height;
    o.min_width = wc.min_width;
    o.min_height = wc.min_height;
    o.resizable = wc.resizable;
    // Hidden until its page shows it: without a session the page opens the sign-in window instead,
    // and a first start would see the main window appear, paint and vanish, its painting's memory
    // kept for the life of the program.
    o.visible = false;
    o.focus = wc.focus;
    o.center = wc.center;
    o.decorations = wc.decorations;
    o.load = !(hold_main && o.label == "main");
    if (auto err = create_window(o)) frame::panic("error while running the application: " + *err);
    if (o.label == "main") note_start("window-created");
    if (wc.visible)
      main_show_ = g_timeout_add(kMainShowMs, ShellCallbacks::on_main_show_due, this);
  }
  if (sign_in_first && !hold_main) open_sign_in();
  setup_deep_link_listener(*this);
  // A program driven by WebDriver ends when its driver does, without asking its page.
  if (!options_.automation)
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      signal_watches_.push_back(g_unix_signal_add(sig, ShellCallbacks::on_quit_signal, this));
  // Later starts are answered on the instance's own thread (from before this shell existed);
  // what they handed over is taken here, on the main loop.
  if (instance_)
    instance_->on_pending([this] {
      // An idle source, never a direct call: before gtk_main owns the main context,
      // g_main_context_invoke would run the handler on the answering thread.
      g_idle_add(ShellCallbacks::on_hand_overs_waiting, this);
    });
  // A link on the first instance's own command line is handled like a handed-over one.
  on_second_instance(HandOver{options_.argv, ""});
  gtk_main();
  return 0;
}

// ---- deep links ----

void setup_deep_link_listener(Shell& shell) {
  shell.listen("deep-link://new-url",
               [&shell](const std::string& payload) { handle_deep_link(shell, payload); });
}

void handle_deep_link(Shell& shell, const std::string& payload_json) {
  auto url = first_deep_link(payload_json);
  if (!url) return;
  Window* login = shell.find_window("login");
  if (!login) return;
  shell.emit("oauth-callback", json_string(*url));
  if ((login = shell.find_window("login"))) shell.show_window(*login, true);
}

}  // namespace pennox::shell
