// The confinement: close_range over the gaps between the kept descriptors, capabilities dropped, a Landlock rule set without rules, then libseccomp's refuse-by-default filter with the loaders' allow list, built in the child or once, as a BPF program, by the parent that forks it.
#include "sandbox.hpp"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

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

using Filter = std::unique_ptr<void, FilterDeleter>;

// The refuse-by-default filter of a process of that id; null when libseccomp could not build it.
Filter build_filter(pid_t process) {
  const auto refuse = SCMP_ACT_ERRNO(EPERM);
  Filter filter{seccomp_init(refuse)};
  if (filter == nullptr) return filter;
  void* const f = filter.get();
  // A call by another architecture's numbers (int 0x80, x32) is refused the same way.
  bool ok = seccomp_attr_set(f, SCMP_FLTATR_ACT_BADARCH, refuse) == 0;
  ok = ok && seccomp_attr_set(f, SCMP_FLTATR_CTL_OPTIMIZE, 2) == 0;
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
  if (!ok) filter.reset();
  return filter;
}

bool install_filter() {
  const Filter filter = build_filter(getpid());
  return filter != nullptr && seccomp_load(filter.get()) == 0;
}

// The program libseccomp made of the filter, read back from the memory file it is written into.
std::vector<sock_filter> program_of(void* filter) {
  std::vector<sock_filter> program;
  const int file = memfd_create("seccomp filter", MFD_CLOEXEC);
  if (file < 0) return program;
  struct stat status {};
  if (seccomp_export_bpf(filter, file) == 0 && fstat(file, &status) == 0 && status.st_size > 0 &&
      status.st_size % static_cast<off_t>(sizeof(sock_filter)) == 0) {
    program.resize(static_cast<std::size_t>(status.st_size) / sizeof(sock_filter));
    const std::size_t size = program.size() * sizeof(sock_filter);
    if (pread(file, program.data(), size, 0) != static_cast<ssize_t>(size)) program.clear();
  }
  close(file);
  return program;
}

// Two ids no process has (ids stay below 2^22), which the filter is built with to find where the
// child's own goes: the programs for the two must differ there alone.
constexpr pid_t stand_in_ids[] = {0x5EC0FFEE, 0x2BAD1DEA};

// Installs the program, once no-new-privileges is set, as libseccomp's seccomp_load does.
bool install_program(const std::vector<sock_filter>& program) {
  sock_fprog installed{static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data())};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &installed, 0, 0) == 0;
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
// The kernel's last capability is the last one PR_CAPBSET_READ knows.
int last_capability() {
  int cap = 0;
  while (prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0) ++cap;
  return cap - 1;
}

// last_cap: the kernel's last capability, -1 when it is not known yet.
bool drop_capabilities(int last_cap) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const bool may_drop_bounding = (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
  if (may_drop_bounding) {
    if (last_cap < 0) last_cap = last_capability();
    for (int cap = 0; cap <= last_cap; ++cap) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
    }
  }
  // Kernels before 4.3 have no ambient set (EINVAL), and so nothing to clear.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
  const __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
  return syscall(SYS_capset, &header, none) == 0;
}

}  // namespace

namespace {

// Every step of the confinement before the filter; last_cap as drop_capabilities takes it.
bool confine_up_to_filter(const std::vector<int>& keep, int last_cap) {
  close_all_but(keep);
  if (!drop_capabilities(last_cap)) return false;
  // Landlock, like the filter, needs no-new-privileges once no capability is left.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return restrict_paths();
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

bool confine(const std::vector<int>& keep) { return confine_up_to_filter(keep, -1) && install_filter(); }

std::vector<sock_filter> filter_program(pid_t self) {
  const Filter filter = build_filter(self);
  return filter != nullptr ? program_of(filter.get()) : std::vector<sock_filter>{};
}

Confinement::Confinement() : last_capability_(last_capability()) {
  const std::vector<sock_filter> first = filter_program(stand_in_ids[0]);
  const std::vector<sock_filter> second = filter_program(stand_in_ids[1]);
  if (first.empty() || first.size() != second.size()) return;
  std::vector<std::size_t> own_id_at;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const sock_filter& a = first[i];
    const sock_filter& b = second[i];
    if (a.code != b.code || a.jt != b.jt || a.jf != b.jf) return;
    const bool stand_in = a.k == static_cast<std::uint32_t>(stand_in_ids[0]);
    if (stand_in != (b.k == static_cast<std::uint32_t>(stand_in_ids[1])) || (!stand_in && a.k != b.k)) return;
    if (stand_in) own_id_at.push_back(i);
  }
  if (own_id_at.empty()) return;
  program_ = first;
  own_id_at_ = std::move(own_id_at);
}

std::vector<sock_filter> Confinement::program(pid_t self) const {
  std::vector<sock_filter> program = program_;
  for (const std::size_t at : own_id_at_) program[at].k = static_cast<std::uint32_t>(self);
  return program;
}

bool confine(const std::vector<int>& keep, const Confinement& prepared) {
  if (!confine_up_to_filter(keep, prepared.last_capability_)) return false;
  return prepared.ready() ? install_program(prepared.program(getpid())) : install_filter();
}

}  // namespace consoleart
