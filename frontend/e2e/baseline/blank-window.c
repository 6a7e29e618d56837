/* The baseline of the start-up measurement: a plain GTK 3 window with one WebKitGTK web view showing
 * a page of one line of text on the application's dark background, mapped once the page has
 * loaded (as the sign-in window is once its page runs).
 * Usage: blank-window [WIDTH HEIGHT] (the size of the window it stands beside; 500 x 900 without). */
#include <stdlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show_all(GTK_WIDGET(window));
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "blank-baseline");
  int width = argc == 3 ? atoi(argv[1]) : 500;
  int height = argc == 3 ? atoi(argv[2]) : 900;
  gtk_window_set_default_size(GTK_WINDOW(window), width > 0 ? width : 500, height > 0 ? height : 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><title>blank</title>"
                            "<body style='background:#1e1e22;color:#e8e8e8;font:16px sans-serif'>"
                            "<p>Ostrane Pennox</p>",
                            NULL);
  gtk_main();
  return 0;
}
