// The desktop shell on GTK 3 + WebKitGTK: windows by label, the embedded front end under the
// local origin, the IPC bridge into the command dispatcher, events between the back end and the
// windows, and the plug-in operations. Everything runs on the GTK main thread; the HTTP and
// updater work runs on worker threads that post back to it.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/app_state.h"
#include "shell/core/context.h"
#include "shell/core/http_fetch.h"
#include "shell/core/single_instance.h"

namespace pennox::shell {

struct ShellOptions {
  std::vector<std::string> argv;  // the command line, for restart and the first deep link
  bool automation = false;        // WebDriver may drive the windows (tests only)
  std::filesystem::path webview_data_dir;
};

// A pending answer to one IPC message; answered once, now or later. An answer given while the
// message is handled goes back as the message's reply. One given later goes by a script into the
// window's page, under an id the page was given as the reply: the reply's value needs a JavaScript
// context, and WebKit's own lets go of its engine after a few idle seconds, so that a context kept
// past the message would be the last to hold that engine and tear it down (which crashes in the
// engine's library) when the answer finally goes.
class Shell;
class Reply {
 public:
  // `context` is the message value's, used only until the message's handler returns.
  Reply(WebKitScriptMessageReply* reply, JSCContext* context);
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();
  void resolve(const std::string& json);  // the result's JSON text
  void reject(const std::string& json);   // the rejection value's JSON text
  void reject_text(std::string_view text);
  // The message's handler returns without an answer: the page is told `id`, and the answer goes
  // to the page of the window `label`, while the shell exists.
  void defer(const std::shared_ptr<Shell*>& shell, std::string label, uint64_t id);

 private:
  void send(char tag, const std::string& json);
  // The message's own reply, which lets go of WebKit's reply and context.
  void return_now(const std::string& text);
  WebKitScriptMessageReply* reply_;  // until answered or deferred
  JSCContext* context_;              // borrowed, until answered or deferred
  std::shared_ptr<Shell*> shell_;
  std::string label_;
  uint64_t id_ = 0;
  bool sent_ = false;
};
using ReplyPtr = std::shared_ptr<Reply>;

struct WindowOptions {
  std::string label;
  std::string url = "index.html";
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool resizable = true, visible = true, focus = true, center = false, decorations = true;
  // False: the page is held back (Shell::load_held_back) rather than loaded at once.
  bool load = true;
};

// The sign-in window, as the front end opens it (frontend/src/session/windows.ts,
// kLoginWindowOptions): the shell opens it first itself when a start finds no token.
WindowOptions sign_in_window_options();

struct Window {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::set<std::string> listened;  // events the page listens to
  bool unsaved = false;            // the page said it holds work not yet stored
  guint close_wait = 0;            // the page was asked to close the window and has not yet
  // Shown only once its page has drawn its first frame: until then a show is due (and waits at
  // most kFirstPaintWaitMs), so the window never appears empty.
  bool painted = false;
  bool show_due = false;
  bool present_due = false;
  guint paint_wait = 0;
  // Mapped but not yet seen (see Shell::stage): until the page's first frame on screen.
  enum class Unseen { no, transparent, shaped } unseen = Unseen::no;
  bool reveal_present = false;
  guint reveal_wait = 0;
  std::string held_back_url;  // its page, not loaded yet (WindowOptions::load)
};

// A close of a window whose page listens to this event is first offered to the page, which closes
// the window itself once its work is stored. When it does not within kCloseAnswerMs, the window
// closes anyway unless the page said (kWindowUnsavedEvent, payload true or false) it holds unsaved
// work; a quit requested by the system ends the program after that wait in any case.
inline constexpr std::string_view kCloseRequestedEvent = "close-requested";
inline constexpr std::string_view kWindowUnsavedEvent = "window-unsaved";
// Sent by the shell to the page that started a download once it ends: {url, name} with the file's
// name as saved in the download folder, or {url, error} with the reason it failed.
inline constexpr std::string_view kDownloadEndedEvent = "download-ended";
inline constexpr guint kCloseAnswerMs = 10000;
// The main window is shown by its page once it has decided what it shows (or it opens the sign-in
// window instead); a page that has not within this time gets its window shown anyway.
inline constexpr guint kMainShowMs = 5000;
// How long a window that is to show waits for its page's first frame before it shows anyway.
inline constexpr guint kFirstPaintWaitMs = 3000;
// How long a window mapped unseen waits for its page's first frame drawn there (on a busy machine
// the page's frame can take over a second to reach the window).
inline constexpr guint kFirstFrameWaitMs = 3000;
// How long after the first window's first frames the pages held back behind it load.
inline constexpr guint kHeldBackAfterFrameMs = 100;
// The page's background before a page has told its own (the default, dark theme's).
inline constexpr std::string_view kDefaultBackground = "#1e1e22";

// A background colour as the page tells it: "#rrggbb", else nothing.
std::optional<std::string> background_colour(std::string_view text);

// One request of the HTTP facility, as the main loop sees it.
struct HttpRequest {
  uint32_t rid = 0;
  std::string label;  // the window whose page made it (ended when that page is replaced)
  std::shared_ptr<FetchJob> job;
  std::optional<FetchHead> head;
  std::deque<std::string> chunks;
  bool done = false;
  std::optional<std::string> error;
  ReplyPtr waiting_head;
  ReplyPtr waiting_chunk;
  // The head is answered once what arrived with it has been taken in (the body's start too, when
  // its length is declared), so that a short response reaches the page whole with its head.
  bool head_settled = false;
  bool head_answered = false;
  bool end_answered = false;  // the page has been told the body ended (or failed)
};

class Shell {
 public:
  Shell(std::shared_ptr<frame::AppState> state, ApplicationContext context, ShellOptions options);
  ~Shell();

  // Builds the main window, calls the setup hook and runs the event loop until the last window
  // closes. Returns the process's exit status.
  int run(std::unique_ptr<SingleInstance> instance);

  // Windows.
  Window* find_window(std::string_view label);
  std::optional<std::string> create_window(const WindowOptions& options);  // error text
  void close_window(std::string_view label);
  // Shows the window once its page has painted (at once when it has), raised when `present`.
  void show_window(Window& window, bool present);
  // The page drew its first frame, on a page of this background colour (empty: unchanged).
  // `frame`: the page has drawn a frame in the mapped window (its animation frames run).
  void window_painted(Window& window, const std::string& background, bool frame = false);
  // On screen, or to be shown once its page has painted.
  static bool shown_or_due(const Window& window);
  // A close asked by the user or the system: true when it was handed to the page (the window
  // stays for now), false when the window may close at once.
  bool offer_close_to_page(const std::string& label);
  // The system asks the program to end (SIGTERM, SIGINT, SIGHUP).
  void quit_requested();

  // Events: back-end listeners of application-wide events, and the windows' pages.
  using Listener = std::function<void(const std::string& payload_json)>;
  void listen(const std::string& event, Listener listener);
  void emit(const std::string& event, const std::string& payload_json);
  void emit_to(std::string_view label, const std::string& event, const std::string& payload_json);

  // The second instance's command line (the single-instance hand-over).
  void on_second_instance(const HandOver& hand_over);

  const ApplicationContext& context() const { return context_; }
  frame::AppState& state() { return *state_; }
  const ShellOptions& options() const { return options_; }
  std::optional<std::string>& current_deep_link() { return current_deep_link_; }

  // A step of the start reached (start_mark), told to the main page under automation once it has
  // loaded (start_marks.cpp).
  void note_start(const char* name);
  // Hands the steps noted so far to the main page (under automation, once it has loaded).
  void tell_start_marks();

  // IPC: one message from the page of `label`.
  void handle_message(const std::string& label, const std::string& message, ReplyPtr reply);

  // Plug-in operations (plugins.cpp); `reply` may be answered later.
  void run_plugin(Window& window, const std::string& op, const nlohmann::json& args,
                  ReplyPtr reply);

  // HTTP facility state (http_plugin.cpp).
  void http_operation(Window& window, const std::string& op, const nlohmann::json& args,
                      ReplyPtr reply);
  // From a worker thread: `fn` runs on the main loop on the request, if both still exist.
  static void http_post(const std::shared_ptr<Shell*>& shell, uint32_t rid,
                        std::function<void(Shell&, HttpRequest&)> fn);
  void http_settle_head(uint32_t rid);
  void http_answer(uint32_t rid);
  void cancel_requests_of(std::string_view label);
  // Gives `request` the time and size bounds of its kind ("small", "json", "transfer",
  // "stream"; any other is a transfer).
  void bound_request(FetchRequest& request, std::string_view kind) const;

  // What a worker thread holds instead of the shell: it names the shell until the shell is
  // destroyed (read and cleared on the main thread only).
  const std::shared_ptr<Shell*>& alive() const { return alive_; }

  // The updater (updater_plugin.cpp).
  void updater_operation(const std::string& op, const nlohmann::json& args, ReplyPtr reply);

 private:
  friend struct ShellCallbacks;
  void setup_context();
  WebKitWebView* new_view(const std::string& label);
  void on_window_destroyed(const std::string& label);
  void close_wait_over(const std::string& label);
  // Shows the main window when no window of the program is on screen (its page never decided).
  void show_main_unless_any_shown();
  void paint_wait_over(const std::string& label);
  // Loads the pages held back at the start, once the first window's frames are on screen.
  void load_held_back();
  // A window whose page has painted is mapped unseen (transparent under a compositor, else with
  // an empty shape), so that the web view draws its first frame there, and revealed once the page
  // has drawn that frame (or after kFirstFrameWaitMs).
  void stage(Window& window, bool present);
  void reveal(Window& window);
  // The views and windows take the page's background colour for any frame it has not drawn.
  void apply_background(Window& window);

  std::shared_ptr<frame::AppState> state_;
  ApplicationContext context_;
  ShellOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::multimap<std::string, Listener> listeners_;
  std::optional<std::string> current_deep_link_;
  bool auth_succeeded_ = false;
  std::unique_ptr<SingleInstance> instance_;
  guint main_show_ = 0;  // the main window's show should its page not decide
  guint held_back_due_ = 0;  // the held-back pages load by then whatever the first window did
  std::vector<guint> signal_watches_;
  bool quitting_ = false;
  bool main_loaded_ = false;  // the main page has loaded: it can be told the start's steps
  std::string background_{kDefaultBackground};  // the theme's page background, kept for next start
  GtkCssProvider* window_css_ = nullptr;
  std::shared_ptr<Shell*> alive_ = std::make_shared<Shell*>(this);

 public:
  std::map<uint32_t, std::unique_ptr<HttpRequest>> http_requests;
  uint32_t next_rid = 1;
  uint64_t next_deferred = 1;  // the ids of answers given after their message
  struct PendingUpdate;
  std::shared_ptr<PendingUpdate> pending_update;
};

// Runs `fn` on the main loop (never on the calling thread), unless the shell has gone by then.
void post_to_shell(const std::shared_ptr<Shell*>& shell, std::function<void(Shell&)> fn,
                   int priority = G_PRIORITY_DEFAULT);

// The setup hook: the deep-link listener that hands the first link to the "login" window.
void setup_deep_link_listener(Shell& shell);
void handle_deep_link(Shell& shell, const std::string& payload_json);

// The `.desktop` entry that registers the "ostranepennox" scheme for this program, in the user's
// applications folder (an explicit install step: `ostrane-pennox --install-desktop-entry`).
int install_desktop_entry(const std::string& program_path);

// Answers one request for the local origin from the embedded files.
void serve_scheme_request(Shell& shell, WebKitURISchemeRequest* request);

// The steps of a start: each one's wall-clock time noted (answers whether the step is new), and
// all of them as a JSON object.
bool start_mark(const char* name);
std::string start_marks_json();

// The embedded window icons (PNG) and the page bridge.
GList* window_icons();
std::string bridge_script(std::string_view label);

}  // namespace pennox::shell
