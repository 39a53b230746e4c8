// Reading and writing a descriptor through the signals that interrupt it.
#include "descriptor_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace consoleart {

Status write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of nothing sets no errno: the descriptor takes no more.
      if (written == 0) errno = ENOSPC;
      const int error_number = errno;
      Reason reason = failure(Why::output, "writing to descriptor " + std::to_string(fd) + ": " +
                                               std::strerror(error_number));
      errno = error_number;
      return reason;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

ssize_t read_some(int fd, void* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace consoleart
