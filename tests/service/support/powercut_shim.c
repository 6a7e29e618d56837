// Preloaded into the service by the power-cut tests (LD_PRELOAD). It keeps what a disk would
// hold after a cut: at every fsync/fdatasync of a file under POWERCUT_ROOT the file's whole
// content is copied to POWERCUT_IMAGE/files/DEV-INO (its content as of its last fsync), and at
// every fsync of a folder under the root its entries (name and inode) are listed in
// POWERCUT_IMAGE/dirs/ (its names as of its last fsync). powercut_image.h rebuilds the folder
// from those. A write, rename or unlink that no fsync followed leaves no trace, which is the
// worst a cut may do. Folders themselves are taken as made once mkdir returns (a simplification:
// the data folder's few sub-folders are made at the first start).
//
// With POWERCUT_KILL_FILE set, while that file exists and holds a number N, the process kills
// itself (SIGKILL) just before the N-th write, rename, unlink or fsync under the root counted
// since the file appeared: a crash at each step of a request in turn. With POWERCUT_FAIL_FSYNC
// set, an fsync of a file under the root whose path holds that text fails with EIO.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static const char* root(void) { return getenv("POWERCUT_ROOT"); }

static int under_root(const char* path) {
  const char* r = root();
  if (!r || !path) return 0;
  size_t n = strlen(r);
  return strncmp(path, r, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

static int fd_path(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  if (n < 0) return -1;
  out[n] = '\0';
  return 0;
}

static int path_under_root(const char* path) {
  if (!path) return 0;
  if (path[0] == '/') return under_root(path);
  char cwd[4096], full[8192];
  if (!getcwd(cwd, sizeof cwd)) return 0;
  snprintf(full, sizeof full, "%s/%s", cwd, path);
  return under_root(full);
}

// ---- kill at the N-th step -------------------------------------------------------------------

static atomic_long steps;
static atomic_int armed;

static void step(void) {
  const char* file = getenv("POWERCUT_KILL_FILE");
  if (!file) return;
  FILE* f = fopen(file, "r");
  if (!f) {
    atomic_store(&armed, 0);
    return;
  }
  long n = 0;
  if (fscanf(f, "%ld", &n) != 1) n = 0;
  fclose(f);
  if (!atomic_exchange(&armed, 1)) atomic_store(&steps, 0);
  if (n > 0 && atomic_fetch_add(&steps, 1) + 1 >= n) kill(getpid(), SIGKILL);
}

static void step_fd(int fd) {
  char p[4096];
  if (getenv("POWERCUT_KILL_FILE") && fd_path(fd, p, sizeof p) == 0 && under_root(p)) step();
}

// ---- the image ---------------------------------------------------------------------------------

static atomic_long serial;

// Replaced whole: a reader never sees half an image file.
static void put(const char* sub, const char* name, const char* data, size_t size) {
  const char* image = getenv("POWERCUT_IMAGE");
  if (!image) return;
  char dir[4096], tmp[8192], dst[8192];
  snprintf(dir, sizeof dir, "%s/%s", image, sub);
  mkdir(image, 0700);
  mkdir(dir, 0700);
  snprintf(tmp, sizeof tmp, "%s/.tmp-%d-%ld", dir, (int)syscall(SYS_gettid), atomic_fetch_add(&serial, 1));
  snprintf(dst, sizeof dst, "%s/%s", dir, name);
  int out = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  for (size_t done = 0; done < size;) {
    ssize_t w = write(out, data + done, size - done);
    if (w <= 0) break;
    done += (size_t)w;
  }
  close(out);
  rename(tmp, dst);
}

static void keep_file(int fd, const struct stat* st) {
  // Opened again for reading: the writer's descriptor may be write-only.
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  int in = open(link, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char* data = malloc((size_t)st->st_size + 1);
  if (!data) {
    close(in);
    return;
  }
  size_t done = 0;
  while (done < (size_t)st->st_size) {
    ssize_t r = pread(in, data + done, (size_t)st->st_size - done, (off_t)done);
    if (r <= 0) break;
    done += (size_t)r;
  }
  close(in);
  char name[64];
  snprintf(name, sizeof name, "%llu-%llu", (unsigned long long)st->st_dev, (unsigned long long)st->st_ino);
  put("files", name, data, done);
  free(data);
}

static void keep_dir(const char* path) {
  DIR* d = opendir(path);
  if (!d) return;
  size_t cap = 4096, len = 0;
  char* text = malloc(cap);
  if (!text) {
    closedir(d);
    return;
  }
  len = (size_t)snprintf(text, cap, "%s\n", path);
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    char full[8192];
    struct stat st;
    snprintf(full, sizeof full, "%s/%s", path, e->d_name);
    if (lstat(full, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char line[1024];
    int n = snprintf(line, sizeof line, "%s\t%llu-%llu\n", e->d_name, (unsigned long long)st.st_dev,
                     (unsigned long long)st.st_ino);
    if (n <= 0 || (size_t)n >= sizeof line) continue;
    if (len + (size_t)n + 1 > cap) {
      cap = (cap + (size_t)n) * 2;
      char* more = realloc(text, cap);
      if (!more) break;
      text = more;
    }
    memcpy(text + len, line, (size_t)n);
    len += (size_t)n;
  }
  closedir(d);
  // One image file per folder, named by the folder's inode.
  struct stat self;
  if (stat(path, &self) == 0) {
    char name[64];
    snprintf(name, sizeof name, "%llu-%llu", (unsigned long long)self.st_dev, (unsigned long long)self.st_ino);
    put("dirs", name, text, len);
  }
  free(text);
}

static void keep(int fd) {
  char p[4096];
  struct stat st;
  if (fd_path(fd, p, sizeof p) != 0 || !under_root(p) || fstat(fd, &st) != 0) return;
  if (S_ISREG(st.st_mode)) keep_file(fd, &st);
  if (S_ISDIR(st.st_mode)) keep_dir(p);
}

// ---- the calls ---------------------------------------------------------------------------------

#include <errno.h>

static int fails(int fd) {
  const char* part = getenv("POWERCUT_FAIL_FSYNC");
  char p[4096];
  if (!part || fd_path(fd, p, sizeof p) != 0 || !under_root(p) || !strstr(p, part)) return 0;
  errno = EIO;
  return 1;
}

#define REAL(name) \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

// Both syncs: the step, a failure asked for, the call, then the image.
static int sync_with(int fd, int (*real)(int)) {
  step_fd(fd);
  if (fails(fd)) return -1;
  int r = real(fd);
  if (r == 0) keep(fd);
  return r;
}

int fsync(int fd) {
  REAL(fsync);
  return sync_with(fd, real_fsync);
}

int fdatasync(int fd) {
  REAL(fdatasync);
  return sync_with(fd, real_fdatasync);
}

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(write);
  step_fd(fd);
  return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite);
  step_fd(fd);
  return real_pwrite(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite64);
  step_fd(fd);
  return real_pwrite64(fd, buf, n, at);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  if (path_under_root(to)) step();
  return real_rename(from, to);
}

int unlink(const char* path) {
  REAL(unlink);
  if (path_under_root(path)) step();
  return real_unlink(path);
}
