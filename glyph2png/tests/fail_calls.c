// A preloaded shim for the end-to-end tests: the calls GLYPH2PNG_FAIL_CALLS names fail as a file system's would.
//
// GLYPH2PNG_FAIL_CALLS is a comma-separated list of: fchmod and fchown (each fails with EPERM),
// tmpfile (an open with O_TMPFILE fails with EOPNOTSUPP, as on a file system without unnamed
// files). Every other call goes through to the C library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

static int failing(const char* call) {
  const char* list = getenv("GLYPH2PNG_FAIL_CALLS");
  if (list == NULL) return 0;
  const size_t length = strlen(call);
  for (const char* at = list; *at != '\0';) {
    const char* end = strchr(at, ',');
    const size_t word = end != NULL ? (size_t)(end - at) : strlen(at);
    if (word == length && strncmp(at, call, length) == 0) return 1;
    if (end == NULL) break;
    at = end + 1;
  }
  return 0;
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

int fchmod(int fd, mode_t mode) {
  if (failing("fchmod")) {
    errno = EPERM;
    return -1;
  }
  int (*real)(int, mode_t) = (int (*)(int, mode_t))next("fchmod");
  return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (failing("fchown")) {
    errno = EPERM;
    return -1;
  }
  int (*real)(int, uid_t, gid_t) = (int (*)(int, uid_t, gid_t))next("fchown");
  return real(fd, owner, group);
}

static int unnamed_refused(int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE && failing("tmpfile")) {
    errno = EOPNOTSUPP;
    return 1;
  }
  return 0;
}

static mode_t mode_of(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  if (unnamed_refused(flags)) return -1;
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))next("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  if (unnamed_refused(flags)) return -1;
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))next("open64");
  return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  if (unnamed_refused(flags)) return -1;
  int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))next("openat");
  return real(folder, path, flags, mode);
}
