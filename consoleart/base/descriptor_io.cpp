// Reading and writing a descriptor through interruptions.
#include "descriptor_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace consoleart {

bool write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

ssize_t read_some(int fd, void* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace consoleart
