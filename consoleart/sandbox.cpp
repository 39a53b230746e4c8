// The confinement: close_range over the gaps between the kept descriptors, then libseccomp's allow-by-default filter with explicit denials.
#include "sandbox.hpp"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

namespace consoleart {
namespace {

struct FilterDeleter {
  void operator()(void* filter) const { seccomp_release(filter); }
};

// System calls a loader never makes, refused whatever their arguments.
constexpr int always_refused[] = {
    SCMP_SYS(socket),  SCMP_SYS(socketpair), SCMP_SYS(connect),    SCMP_SYS(bind),       SCMP_SYS(listen),
    SCMP_SYS(accept),  SCMP_SYS(accept4),    SCMP_SYS(execve),     SCMP_SYS(execveat),   SCMP_SYS(fork),
    SCMP_SYS(vfork),   SCMP_SYS(clone),      SCMP_SYS(clone3),     SCMP_SYS(ptrace),     SCMP_SYS(process_vm_readv),
    SCMP_SYS(process_vm_writev), SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_send_signal), SCMP_SYS(pidfd_getfd),
    SCMP_SYS(creat),   SCMP_SYS(openat2),    SCMP_SYS(truncate),   SCMP_SYS(ftruncate),  SCMP_SYS(rename),
    SCMP_SYS(renameat), SCMP_SYS(renameat2), SCMP_SYS(unlink),     SCMP_SYS(unlinkat),   SCMP_SYS(rmdir),
    SCMP_SYS(mkdir),   SCMP_SYS(mkdirat),    SCMP_SYS(mknod),      SCMP_SYS(mknodat),    SCMP_SYS(link),
    SCMP_SYS(linkat),  SCMP_SYS(symlink),    SCMP_SYS(symlinkat),  SCMP_SYS(chmod),      SCMP_SYS(fchmod),
    SCMP_SYS(fchmodat), SCMP_SYS(chown),     SCMP_SYS(fchown),     SCMP_SYS(lchown),     SCMP_SYS(fchownat),
};

bool install_filter() {
  const std::unique_ptr<void, FilterDeleter> filter{seccomp_init(SCMP_ACT_ALLOW)};
  if (filter == nullptr) return false;
  void* const f = filter.get();
  const auto refuse = SCMP_ACT_ERRNO(EPERM);
  bool ok = true;
  for (const int call : always_refused) ok = ok && seccomp_rule_add(f, refuse, call, 0) == 0;
  // Signals: only to this process itself (abort and raise send them so).
  const auto self = static_cast<scmp_datum_t>(getpid());
  for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo),
                         SCMP_SYS(rt_tgsigqueueinfo)}) {
    ok = ok && seccomp_rule_add(f, refuse, call, 1, SCMP_A0(SCMP_CMP_NE, self)) == 0;
  }
  // Opening: for reading only, never creating or truncating.
  struct Flags {
    scmp_datum_t mask;
    scmp_datum_t value;
  };
  constexpr Flags writing[] = {
      {O_ACCMODE, O_WRONLY}, {O_ACCMODE, O_RDWR}, {O_CREAT, O_CREAT}, {O_TRUNC, O_TRUNC}, {O_TMPFILE, O_TMPFILE}};
  for (const Flags& flags : writing) {
    ok = ok && seccomp_rule_add(f, refuse, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flags.mask, flags.value)) == 0;
    ok = ok &&
         seccomp_rule_add(f, refuse, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flags.mask, flags.value)) == 0;
  }
  return ok && seccomp_load(f) == 0;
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

bool confine(const std::vector<int>& keep) {
  close_all_but(keep);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return install_filter();
}

}  // namespace consoleart
