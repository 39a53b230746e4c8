// Confinement of a process that reads untrusted bytes: descriptors, privileges, paths, calls.
#pragma once

#include <vector>

#include "result.hpp"
#include "syscall_filter.hpp"

namespace consoleart {

// Closes every descriptor from 3 up except those in keep (negative ones stand for none).
void close_all_but(const std::vector<int>& keep);

// The Landlock ABI version this kernel offers, 0 when it has none (or it is turned off).
int landlock_abi();

// What confines a child, made once by the process that forks the children: the system-call
// filter's program (see FilterTemplate) and the kernel's last capability.
class Confinement {
 public:
  Confinement();

  // The one every child of this process is confined with (the trial load's and the pack's), made
  // the first time it is asked for, before that fork.
  static const Confinement& prepared();

  // Confines the calling single-threaded process for good, before it parses untrusted bytes:
  // - closes every descriptor from 3 up except those in keep;
  // - drops every capability (effective, permitted, inheritable, ambient, and the bounding set
  //   where the process may) and sets no-new-privileges;
  // - where the kernel has Landlock, restricts itself to no path at all: every open by name fails
  //   with EACCES, while descriptors already held, memfds among them (also by /proc/self/fd/N),
  //   work;
  // - installs the system-call filter (filter_program) for its own id. So no file is opened for
  //   writing, created, removed or changed, no process, thread, socket, namespace, mount, key,
  //   shared memory, BPF program or io_uring is made, and no other process is signalled, traced
  //   or changed.
  // The reason names the step that failed (the process may then be partly confined).
  Status confine(const std::vector<int>& keep) const;

 private:
  Result<FilterTemplate> filter_;
  int last_capability_;
};

}  // namespace consoleart
