// Confinement of a process that reads untrusted bytes: only the descriptors it needs, no new privileges, and a system-call filter.
#pragma once

#include <vector>

namespace consoleart {

// Closes every descriptor from 3 up except those in keep (negative ones stand for none).
void close_all_but(const std::vector<int>& keep);

// Closes every descriptor from 3 up except those in keep, sets no-new-privileges, and installs a
// filter under which socket and connect, exec, making processes or threads, tracing or signalling
// another process and opening, creating, renaming or removing files for writing all fail with
// EPERM; everything else works as before. False, with errno, when a step could not be done.
bool confine(const std::vector<int>& keep);

}  // namespace consoleart
