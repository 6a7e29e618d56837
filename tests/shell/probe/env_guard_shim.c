// Preloaded into the program by a start-up test (LD_PRELOAD): every change of the environment
// made while the process has more than one thread is told on standard error, as
// "env changed beside N threads: NAME". Another thread may read the environment meanwhile (GLib's
// D-Bus worker does), and glibc's setenv is not safe against a concurrent getenv.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static int threads(void) {
  DIR* d = opendir("/proc/self/task");
  if (!d) return 0;
  int n = 0;
  for (struct dirent* e; (e = readdir(d));)
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

static void check(const char* name) {
  int n = threads();
  if (n > 1) fprintf(stderr, "env changed beside %d threads: %s\n", n, name ? name : "");
}

int setenv(const char* name, const char* value, int overwrite) {
  check(name);
  int (*real)(const char*, const char*, int);
  *(void**)&real = dlsym(RTLD_NEXT, "setenv");
  return real(name, value, overwrite);
}

int unsetenv(const char* name) {
  check(name);
  int (*real)(const char*);
  *(void**)&real = dlsym(RTLD_NEXT, "unsetenv");
  return real(name);
}

int putenv(char* string) {
  check(string);
  int (*real)(char*);
  *(void**)&real = dlsym(RTLD_NEXT, "putenv");
  return real(string);
}
