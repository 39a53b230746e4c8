// The confinement: close_range over the gaps between the kept descriptors, capabilities dropped, a Landlock rule set without rules, then libseccomp's refuse-by-default filter with the loaders' allow list.
#include "sandbox.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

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
    SCMP_SYS(close), SCMP_SYS(dup), SCMP_SYS(dup2), SCMP_SYS(dup3), SCMP_SYS(fstat), SCMP_SYS(newfstatat),
    SCMP_SYS(statx),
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

bool install_filter() {
  const auto refuse = SCMP_ACT_ERRNO(EPERM);
  const std::unique_ptr<void, FilterDeleter> filter{seccomp_init(refuse)};
  if (filter == nullptr) return false;
  void* const f = filter.get();
  // A call by another architecture's numbers (int 0x80, x32) is refused the same way.
  bool ok = seccomp_attr_set(f, SCMP_FLTATR_ACT_BADARCH, refuse) == 0;
  const auto allow = [&](int call, unsigned int count, const scmp_arg_cmp* compared) {
    ok = ok && seccomp_rule_add_array(f, SCMP_ACT_ALLOW, call, count, compared) == 0;
  };
  for (const int call : always_allowed) allow(call, 0, nullptr);
  const scmp_arg_cmp reading_only[] = {SCMP_A2(SCMP_CMP_MASKED_EQ, writing_open_flags, 0)};
  allow(SCMP_SYS(openat), 1, reading_only);
  const scmp_arg_cmp reading_only_open[] = {SCMP_A1(SCMP_CMP_MASKED_EQ, writing_open_flags, 0)};
  allow(SCMP_SYS(open), 1, reading_only_open);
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
  const auto self = static_cast<scmp_datum_t>(getpid());
  for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
    const scmp_arg_cmp compared[] = {SCMP_A0(SCMP_CMP_EQ, self)};
    allow(call, 1, compared);
  }
  // Limits: reading its own (getrlimit), never setting any nor touching another process's.
  for (const scmp_datum_t pid : {scmp_datum_t{0}, self}) {
    const scmp_arg_cmp compared[] = {SCMP_A0(SCMP_CMP_EQ, pid), SCMP_A2(SCMP_CMP_EQ, 0)};
    allow(SCMP_SYS(prlimit64), 2, compared);
  }
  return ok && seccomp_load(f) == 0;
}

// Landlock's rights that this code knows beyond those of the installed header, by the ABI that brought them.
constexpr std::uint64_t fs_truncate = 1ULL << 14;   // ABI 3
constexpr std::uint64_t fs_ioctl_dev = 1ULL << 15;  // ABI 5
constexpr std::uint64_t net_bind_and_connect_tcp = 0x3;  // ABI 4
constexpr std::uint64_t scope_unix_socket_and_signal = 0x3;  // ABI 6

// landlock_ruleset_attr as the newest ABI here has it; an older kernel is given only its own prefix.
struct RulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};

// A rule set that handles every access right of the kernel's ABI and allows none: no path can be
// opened, made, removed or executed, and (ABI 4, 6) no TCP port bound or reached, no abstract
// socket reached, no process outside signalled.
bool restrict_paths() {
  const int abi = landlock_abi();
  if (abi == 0) return true;
  RulesetAttr attr{(LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1, 0, 0};  // ABI 1: bits 0 to 12
  std::size_t size = sizeof attr.handled_access_fs;
  if (abi >= 2) attr.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) attr.handled_access_fs |= fs_truncate;
  if (abi >= 5) attr.handled_access_fs |= fs_ioctl_dev;
  if (abi >= 4) {
    attr.handled_access_net = net_bind_and_connect_tcp;
    size = offsetof(RulesetAttr, scoped);
  }
  if (abi >= 6) {
    attr.scoped = scope_unix_socket_and_signal;
    size = sizeof attr;
  }
  const long ruleset = syscall(SYS_landlock_create_ruleset, &attr, size, 0);
  if (ruleset < 0) return false;
  const bool restricted = syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0) == 0;
  const int saved = errno;
  close(static_cast<int>(ruleset));
  errno = saved;
  return restricted;
}

// Every capability gone: the bounding set first (that needs CAP_SETPCAP, which root has), then the
// ambient set and the effective, permitted and inheritable sets, which any process may empty.
bool drop_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const bool may_drop_bounding = (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
  if (may_drop_bounding) {
    // The kernel's last capability is the last one PR_CAPBSET_READ knows.
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
    }
  }
  // Kernels before 4.3 have no ambient set (EINVAL), and so nothing to clear.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
  const __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
  return syscall(SYS_capset, &header, none) == 0;
}

}  // namespace

void close_all_but(const std::vector<int>& kept) {
  std::vector<int> keep = kept;
  keep.push_back(0);
  keep.push_back(1);
  keep.push_back(2);
  std::sort(keep.begin(), keep.end());
  unsigned int from = 0;
  for (const int fd : keep) {
    if (fd < 0) continue;
    if (static_cast<unsigned int>(fd) > from) close_range(from, static_cast<unsigned int>(fd) - 1, 0);
    from = static_cast<unsigned int>(fd) + 1;
  }
  close_range(from, UINT_MAX, 0);
}

int landlock_abi() {
  // Fails with ENOSYS where the kernel has no Landlock and EOPNOTSUPP where it is turned off.
  const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version > 0 ? static_cast<int>(version) : 0;
}

bool confine(const std::vector<int>& keep) {
  close_all_but(keep);
  if (!drop_capabilities()) return false;
  // Landlock, like the filter, needs no-new-privileges once no capability is left.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return restrict_paths() && install_filter();
}

}  // namespace consoleart
