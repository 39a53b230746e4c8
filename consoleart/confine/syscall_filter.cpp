// The confined child's system-call filter: the program made at build time, patched per id.
#include "syscall_filter.hpp"

#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

// filter_program(filter_stand_in_id), written by tools/filtergen when the library is built.
#include "stand_in_filter.hpp"

namespace consoleart {
namespace {

Reason system_failure(const std::string& step) {
  return failure(Why::system, step + ": " + std::strerror(errno));
}

}  // namespace

// libseccomp ran once, when the library was built: a process neither loads it nor builds the
// filter (a build, with its probes of the kernel and its export through a memory file, took
// about a third of a millisecond of every run).
Result<FilterTemplate> FilterTemplate::build() {
  FilterTemplate made;
  made.program_.assign(std::begin(stand_in_filter), std::end(stand_in_filter));
  for (std::size_t i = 0; i < made.program_.size(); ++i) {
    if (made.program_[i].k == static_cast<std::uint32_t>(filter_stand_in_id)) made.own_id_at_.push_back(i);
  }
  if (made.own_id_at_.empty()) return failure(Why::system, "the system-call filter holds no process id");
  return made;
}

std::vector<sock_filter> FilterTemplate::program(pid_t self) const {
  std::vector<sock_filter> program = program_;
  for (const std::size_t at : own_id_at_) program[at].k = static_cast<std::uint32_t>(self);
  return program;
}

// As libseccomp's seccomp_load does it.
Status install_filter(const std::vector<sock_filter>& program) {
  sock_fprog installed{static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data())};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &installed, 0, 0) != 0) {
    return system_failure("installing the system-call filter");
  }
  return {};
}

}  // namespace consoleart
