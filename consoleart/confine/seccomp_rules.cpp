// The confined child's system-call filter as libseccomp builds it: the allow list and its export.
#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "syscall_filter.hpp"

namespace consoleart {
namespace {

struct FilterDeleter {
  void operator()(void* filter) const { seccomp_release(filter); }
};

// System calls allowed whatever their arguments: they act on descriptors already held, on the
// process's own memory, signal mask and clocks, or only tell the process about itself. Measured
// by tracing the children of the trial load on every sample and the broken-file corpus, under
// libtcod 1.18 and 1.24 and AddressSanitizer; abort, stdio and the allocators' calls are added.
constexpr int always_allowed[] = {
    // Held descriptors: the copy of the file, the report pipe, standard output.
    SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(lseek),
    SCMP_SYS(close), SCMP_SYS(dup), SCMP_SYS(dup2), SCMP_SYS(dup3), SCMP_SYS(fstat),
    // A pipe of its own, reaching nobody: the sanitizers find out whether memory is readable by
    // writing it into one (a vptr check).
    SCMP_SYS(pipe), SCMP_SYS(pipe2),
    // Memory: malloc, mmap of the copy, the C++ runtime.
    SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(futex),
    // Itself: who it is, its clocks, waiting, its signal handling (abort), ending.
    SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(getuid), SCMP_SYS(geteuid),
    SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(capget), SCMP_SYS(getrlimit), SCMP_SYS(getrandom),
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep), SCMP_SYS(pause), SCMP_SYS(sched_yield),
    SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack),
    SCMP_SYS(restart_syscall), SCMP_SYS(exit), SCMP_SYS(exit_group),
};

// Opening by name: for reading only, never creating, truncating, appending, a directory or a bare path.
constexpr scmp_datum_t writing_open_flags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE | O_DIRECTORY | O_PATH;

// ioctl requests stdio and the loaders may make: whether a descriptor is a terminal, its size, and
// the bytes waiting in it. Pushing input into a terminal (TIOCSTI) and the rest are refused.
constexpr scmp_datum_t harmless_ioctls[] = {TCGETS, TIOCGWINSZ, FIONREAD};

// fcntl commands that only read or set a descriptor's own flags, or duplicate it.
constexpr scmp_datum_t harmless_fcntls[] = {F_GETFD, F_SETFD, F_GETFL, F_DUPFD, F_DUPFD_CLOEXEC};

using Filter = std::unique_ptr<void, FilterDeleter>;

// libseccomp's calls return a negative errno.
Reason seccomp_failure(const char* step, int returned) {
  return failure(Why::system, std::string{"building the system-call filter: "} + step + ": " + std::strerror(-returned));
}

// The refuse-by-default filter of a process of that id.
Result<Filter> build_filter(pid_t process) {
  const auto refuse = SCMP_ACT_ERRNO(EPERM);
  Filter filter{seccomp_init(refuse)};
  if (filter == nullptr) return failure(Why::system, "building the system-call filter: seccomp_init failed");
  void* const f = filter.get();
  const char* failed_step = nullptr;
  int returned = 0;
  const auto step = [&](const char* what, int result) {
    if (failed_step == nullptr && result != 0) {
      failed_step = what;
      returned = result;
    }
  };
  // A call by another architecture's numbers (int 0x80, x32) is refused the same way.
  step("seccomp_attr_set", seccomp_attr_set(f, SCMP_FLTATR_ACT_BADARCH, refuse));
  step("seccomp_attr_set", seccomp_attr_set(f, SCMP_FLTATR_CTL_OPTIMIZE, 2));
  const auto allow = [&](int call, unsigned int count, const scmp_arg_cmp* compared) {
    step("seccomp_rule_add_array", seccomp_rule_add_array(f, SCMP_ACT_ALLOW, call, count, compared));
  };
  for (const int call : always_allowed) allow(call, 0, nullptr);
  const scmp_arg_cmp reading_only[] = {SCMP_A2(SCMP_CMP_MASKED_EQ, writing_open_flags, 0)};
  allow(SCMP_SYS(openat), 1, reading_only);
  const scmp_arg_cmp reading_only_open[] = {SCMP_A1(SCMP_CMP_MASKED_EQ, writing_open_flags, 0)};
  allow(SCMP_SYS(open), 1, reading_only_open);
  // The status of a held descriptor alone (glibc's fstat is newfstatat(fd, "", AT_EMPTY_PATH)): a
  // call by name, which would tell any file's size, owner and times, is refused. The filter cannot
  // read the name, so it asks for AT_EMPTY_PATH and a descriptor rather than the working folder.
  // A descriptor is below 2^31 whether the int comes sign- or zero-extended; AT_FDCWD is not.
  constexpr scmp_datum_t descriptors_end = scmp_datum_t{1} << 31;
  const scmp_arg_cmp held_status[] = {SCMP_A0(SCMP_CMP_LT, descriptors_end),
                                      SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)};
  allow(SCMP_SYS(newfstatat), 2, held_status);
  const scmp_arg_cmp held_statx[] = {SCMP_A0(SCMP_CMP_LT, descriptors_end),
                                     SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)};
  allow(SCMP_SYS(statx), 2, held_statx);
  // Memory that is never executable: no code is loaded or made after this.
  const scmp_arg_cmp not_executable[] = {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)};
  allow(SCMP_SYS(mmap), 1, not_executable);
  allow(SCMP_SYS(mprotect), 1, not_executable);
  for (const scmp_datum_t request : harmless_ioctls) {
    const scmp_arg_cmp compared[] = {SCMP_A1(SCMP_CMP_EQ, request)};
    allow(SCMP_SYS(ioctl), 1, compared);
  }
  for (const scmp_datum_t command : harmless_fcntls) {
    const scmp_arg_cmp compared[] = {SCMP_A1(SCMP_CMP_EQ, command)};
    allow(SCMP_SYS(fcntl), 1, compared);
  }
  // Signals only to this process itself (abort and raise send them so).
  const auto self = static_cast<scmp_datum_t>(process);
  for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
    const scmp_arg_cmp compared[] = {SCMP_A0(SCMP_CMP_EQ, self)};
    allow(call, 1, compared);
  }
  // Limits: reading its own (getrlimit), never setting any nor touching another process's.
  for (const scmp_datum_t pid : {scmp_datum_t{0}, self}) {
    const scmp_arg_cmp compared[] = {SCMP_A0(SCMP_CMP_EQ, pid), SCMP_A2(SCMP_CMP_EQ, 0)};
    allow(SCMP_SYS(prlimit64), 2, compared);
  }
  if (failed_step != nullptr) return seccomp_failure(failed_step, returned);
  return Result<Filter>{std::move(filter)};
}

Reason system_failure(const std::string& step) {
  return failure(Why::system, step + ": " + std::strerror(errno));
}

// The program libseccomp made of the filter, read back from the memory file it is written into.
Result<std::vector<sock_filter>> program_of(void* filter) {
  const int file = memfd_create("seccomp filter", MFD_CLOEXEC);
  if (file < 0) return system_failure("exporting the system-call filter: memfd_create");
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{file};
  if (const int exported = seccomp_export_bpf(filter, file); exported != 0) {
    return seccomp_failure("seccomp_export_bpf", exported);
  }
  struct stat status {};
  if (fstat(file, &status) != 0) return system_failure("exporting the system-call filter: fstat");
  if (status.st_size <= 0 || status.st_size % static_cast<off_t>(sizeof(sock_filter)) != 0) {
    return failure(Why::system, "exporting the system-call filter: a program of " + std::to_string(status.st_size) +
                                    " bytes, not whole instructions");
  }
  std::vector<sock_filter> program(static_cast<std::size_t>(status.st_size) / sizeof(sock_filter));
  const std::size_t size = program.size() * sizeof(sock_filter);
  if (pread(file, program.data(), size, 0) != static_cast<ssize_t>(size)) {
    return system_failure("exporting the system-call filter: pread");
  }
  return program;
}

}  // namespace

Result<std::vector<sock_filter>> filter_program(pid_t self) {
  Result<Filter> filter = build_filter(self);
  if (!filter) return filter.reason();
  return program_of(filter->get());
}

}  // namespace consoleart
