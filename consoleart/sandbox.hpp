// Confinement of a process that reads untrusted bytes: only the descriptors it needs, no capability, no path, and only the system calls a loader makes.
#pragma once

#include <vector>

namespace consoleart {

// Closes every descriptor from 3 up except those in keep (negative ones stand for none).
void close_all_but(const std::vector<int>& keep);

// The Landlock ABI version this kernel offers, 0 when it has none (or it is turned off).
int landlock_abi();

// Confines the calling single-threaded process for good, before it parses untrusted bytes:
// - closes every descriptor from 3 up except those in keep;
// - drops every capability (effective, permitted, inheritable, ambient, and the bounding set where
//   the process may) and sets no-new-privileges;
// - where the kernel has Landlock, restricts itself to no path at all: every open by name fails
//   with EACCES, while descriptors already held, memfds among them (also by /proc/self/fd/N), work;
// - installs a system-call filter that refuses with EPERM every call but those that reading,
//   writing and seeking held descriptors and pipes of its own, opening for reading, memory,
//   futexes, stdio's isatty, signals to itself and ending need. So no file is opened for writing,
//   created, removed or changed, no process, thread, socket, namespace, mount, key, shared memory,
//   BPF program or io_uring is made, and no other process is signalled, traced or changed.
// False, with errno, when a step could not be done (the process may then be partly confined).
bool confine(const std::vector<int>& keep);

}  // namespace consoleart
