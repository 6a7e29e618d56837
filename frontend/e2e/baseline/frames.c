/* Watches the screen as a user's eye sees it, for the start-up benchmark: every top-level window
 * mapped on the X display, and a grab of each mapped window's area of the root window every few
 * milliseconds. Prints one line per event, times in wall-clock milliseconds:
 *   map T ID X Y W H        a window appeared (its area on the screen)
 *   unmap T ID
 *   frame T ID single RRGGBB | frame T ID mixed HASH    its area's grab, when it changed
 * Usage: frames INTERVAL_MS DURATION_MS [DESKTOP_RRGGBB] (ends early when its input closes). With a
 * desktop colour, the root window is painted with it first, so that a window's area that shows
 * nothing of its own yet is told apart from one filled black. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#define kMaxWindows 16

struct watched {
  Window id;
  int x, y, w, h;
  uint64_t last;
  int grabbed;
};

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static struct watched windows[kMaxWindows];
static int count;

static struct watched *find(Window id) {
  for (int i = 0; i < count; i++)
    if (windows[i].id == id) return &windows[i];
  return NULL;
}

static void place(Display *d, struct watched *w) {
  XWindowAttributes a;
  Window child;
  if (!XGetWindowAttributes(d, w->id, &a)) return;
  XTranslateCoordinates(d, w->id, DefaultRootWindow(d), 0, 0, &w->x, &w->y, &child);
  w->w = a.width;
  w->h = a.height;
}

static int ignore_errors(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0;
}

static void grab(Display *d, struct watched *w, double t) {
  int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  int x0 = w->x < 0 ? 0 : w->x, y0 = w->y < 0 ? 0 : w->y;
  int x1 = w->x + w->w > sw ? sw : w->x + w->w, y1 = w->y + w->h > sh ? sh : w->y + w->h;
  if (x1 <= x0 || y1 <= y0) return;
  XImage *img = XGetImage(d, DefaultRootWindow(d), x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  if (!img) return;
  unsigned long first = XGetPixel(img, 0, 0);
  int single = 1;
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < img->height; y++) {
    // The common 32-bit layout read directly: XGetPixel per pixel costs a frame's time.
    const uint32_t *row = img->bits_per_pixel == 32 ? (const uint32_t *)(img->data + (size_t)y * img->bytes_per_line) : NULL;
    for (int x = 0; x < img->width; x++) {
      unsigned long p = (row ? row[x] : XGetPixel(img, x, y)) & 0xffffff;
      if (p != (first & 0xffffff)) single = 0;
      hash = (hash ^ p) * 1099511628211ull;
    }
  }
  XDestroyImage(img);
  if (w->grabbed && hash == w->last) return;
  w->grabbed = 1;
  w->last = hash;
  if (single)
    printf("frame %.1f %lu single %06lx\n", t, w->id, first & 0xffffff);
  else
    printf("frame %.1f %lu mixed %016llx\n", t, w->id, (unsigned long long)hash);
  fflush(stdout);
}

int main(int argc, char **argv) {
  int interval = argc > 1 ? atoi(argv[1]) : 20;
  double duration = argc > 2 ? atof(argv[2]) : 10000;
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fputs("frames: cannot open the display\n", stderr);
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  if (argc > 3) {
    XSetWindowBackground(d, root, strtoul(argv[3], NULL, 16));
    XClearWindow(d, root);
  }
  XSync(d, False);
  printf("ready %.1f\n", now_ms());
  fflush(stdout);
  double end = now_ms() + duration;
  double next = now_ms();
  while (now_ms() < end) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      double t = now_ms();
      if (e.type == MapNotify && !e.xmap.override_redirect && count < kMaxWindows && !find(e.xmap.window)) {
        struct watched *w = &windows[count++];
        *w = (struct watched){.id = e.xmap.window};
        place(d, w);
        printf("map %.1f %lu %d %d %d %d\n", t, w->id, w->x, w->y, w->w, w->h);
        fflush(stdout);
        grab(d, w, now_ms());
      } else if (e.type == UnmapNotify || e.type == DestroyNotify) {
        Window id = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
        struct watched *w = find(id);
        if (w) {
          printf("unmap %.1f %lu\n", t, id);
          fflush(stdout);
          *w = windows[--count];
        }
      } else if (e.type == ConfigureNotify) {
        struct watched *w = find(e.xconfigure.window);
        if (w) place(d, w);
      }
    }
    double t = now_ms();
    if (t >= next) {
      for (int i = 0; i < count; i++) grab(d, &windows[i], t);
      next = t + interval;
    }
    struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
    int wait = (int)(next - now_ms());
    if (poll(fds, 2, wait < 0 ? 0 : wait) > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buf[64];
      if (read(0, buf, sizeof buf) <= 0) break;
    }
  }
  XCloseDisplay(d);
  return 0;
}
