// Reading and writing a descriptor through interruptions: the loops every writer of a file, pipe or report here shares.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace consoleart {

// Writes all size bytes, going on after a signal interrupts the write; false, with errno, when
// the descriptor takes no more.
bool write_all(int fd, const void* data, std::size_t size);

// Reads at most size bytes, going on after a signal interrupts the read: the byte count, 0 at the
// end of the file, negative (with errno) on an error.
ssize_t read_some(int fd, void* into, std::size_t size);

}  // namespace consoleart
