// The confinement: kept descriptors, no capability, a Landlock rule set without rules, the filter.
#include "sandbox.hpp"

#include <linux/capability.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace consoleart {
namespace {

// The step that failed, and the system's reason.
Reason step_failed(const std::string& step) { return failure(Why::system, step + ": " + std::strerror(errno)); }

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
Status restrict_paths() {
  const int abi = landlock_abi();
  if (abi == 0) return {};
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
  if (ruleset < 0) return step_failed("creating the Landlock rule set");
  const bool restricted = syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0) == 0;
  const int saved = errno;
  close(static_cast<int>(ruleset));
  errno = saved;
  if (!restricted) return step_failed("restricting the process to the Landlock rule set");
  return {};
}

// Every capability gone: the bounding set first (that needs CAP_SETPCAP, which root has), then the
// ambient set and the effective, permitted and inheritable sets, which any process may empty.
// The kernel's last capability is the last one PR_CAPBSET_READ knows (it refuses every one past
// it), found by halving in six calls rather than one for each.
int last_capability() {
  constexpr int past_any_capability = 64;  // the sets are 64 bits wide
  int known = -1;                     // the highest PR_CAPBSET_READ knows, so far
  int unknown = past_any_capability;  // the lowest it refuses, so far
  while (unknown - known > 1) {
    const int middle = known + (unknown - known) / 2;
    (prctl(PR_CAPBSET_READ, middle, 0, 0, 0) >= 0 ? known : unknown) = middle;
  }
  return known;
}

Status drop_capabilities(int last_cap) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return step_failed("reading the capabilities");
  const bool may_drop_bounding = (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
  if (may_drop_bounding) {
    for (int cap = 0; cap <= last_cap; ++cap) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
        return step_failed("dropping capability " + std::to_string(cap) + " from the bounding set");
      }
    }
  }
  // Kernels before 4.3 have no ambient set (EINVAL), and so nothing to clear.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return step_failed("clearing the ambient capabilities");
  }
  const __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capset, &header, none) != 0) return step_failed("dropping the capabilities");
  return {};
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

// The filter and the capability count are made in the parent: a child then neither copies the
// program's instructions nor probes the kernel.
Confinement::Confinement() : filter_(FilterTemplate::build()), last_capability_(last_capability()) {}

const Confinement& Confinement::prepared() {
  static const Confinement made;
  return made;
}

Status Confinement::confine(const std::vector<int>& keep) const {
  close_all_but(keep);
  if (Status dropped = drop_capabilities(last_capability_); !dropped) return dropped;
  // Landlock, like the filter, needs no-new-privileges once no capability is left.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return step_failed("setting no-new-privileges");
  if (Status restricted = restrict_paths(); !restricted) return restricted;
  if (!filter_) return filter_.reason();
  return install_filter(filter_->program(getpid()));
}

}  // namespace consoleart
