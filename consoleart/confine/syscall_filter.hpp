// The confined child's system-call filter: libseccomp's build, and a BPF program made for any id.
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "result.hpp"

namespace consoleart {

// The refuse-by-default filter (EPERM) of a process of that id, as libseccomp builds it: every
// call refused but those that reading, writing and seeking held descriptors and pipes of its own,
// opening for reading, memory, futexes, stdio's isatty, signals to itself and ending need.
// (seccomp_rules.cpp, which links libseccomp: run by tools/filtergen when the library is built,
// and by the tests; a program confines its children with FilterTemplate alone.)
Result<std::vector<sock_filter>> filter_program(pid_t self);

// An id no process has (ids stay below 2^22), that the built-in program is built for, to find
// where the child's own goes: no other constant of the program (call numbers, flags, masks, the
// architecture's token) has this value, and the tests check the patched program against
// libseccomp's own for many ids.
inline constexpr pid_t filter_stand_in_id = 0x5EC0FFEE;

// filter_program's program, as libseccomp built it for filter_stand_in_id when the library was
// built, with the places of the process's id in it: a process that forks many children gives
// each its own filter with no libseccomp call, and loads no libseccomp.
class FilterTemplate {
 public:
  // The built-in program, whose places of the id it finds.
  static Result<FilterTemplate> build();
  // filter_program(self), with no libseccomp call.
  std::vector<sock_filter> program(pid_t self) const;

 private:
  std::vector<sock_filter> program_;
  std::vector<std::size_t> own_id_at_;  // the instructions whose constant is the process's id
};

// Installs a program as the calling process's filter, once no-new-privileges is set.
Status install_filter(const std::vector<sock_filter>& program);

}  // namespace consoleart
