// Reading and writing a descriptor through the signals that interrupt it.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "result.hpp"

namespace consoleart {

// Writes all size bytes, going on after a signal interrupts the write. When the descriptor takes
// no more, the reason says why, and errno is left as the failed write set it.
Status write_all(int fd, const void* data, std::size_t size);

// Reads at most size bytes, going on after a signal interrupts the read: the byte count, 0 at the
// end of the file, negative (with errno) on an error, as read(2) gives them.
ssize_t read_some(int fd, void* into, std::size_t size);

}  // namespace consoleart
