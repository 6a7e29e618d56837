/* The native baseline of the start-up benchmark: a plain GTK 3 window with a line of text, shown at
 * once, with no web view. Usage: bare-gtk [WIDTH HEIGHT] (500 x 900 without). */
#include <stdlib.h>
#include <gtk/gtk.h>

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-gtk-baseline");
  int width = argc == 3 ? atoi(argv[1]) : 500;
  int height = argc == 3 ? atoi(argv[2]) : 900;
  gtk_window_set_default_size(GTK_WINDOW(window), width > 0 ? width : 500, height > 0 ? height : 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Ostrane Pennox"));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
