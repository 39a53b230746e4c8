// The byte sinks: a descriptor written whole, and a growing buffer.
#include "byte_sink.hpp"

#include <cerrno>
#include <cstring>

#include "descriptor_io.hpp"

namespace glyph2png {

consoleart::Reason write_failure() {
  return consoleart::failure(consoleart::Why::output, std::strerror(errno != 0 ? errno : EIO));
}

consoleart::Status FdSink::write(const void* bytes, std::size_t size) {
  // write_all leaves errno as the failed write set it; the message is the system's words alone.
  if (!consoleart::write_all(fd_, bytes, size)) return write_failure();
  return {};
}

consoleart::Status MemorySink::write(const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), at, at + size);
  return {};
}

}  // namespace glyph2png
