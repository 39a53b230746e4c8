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
Result<std::vector<sock_filter>> filter_program(pid_t self);

// filter_program's program built once, with the places of the process's id in it, so that a
// process that forks many children gives each its own filter without calling libseccomp again.
class FilterTemplate {
 public:
  // Builds it from the program for an id no process has, whose places it finds.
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
