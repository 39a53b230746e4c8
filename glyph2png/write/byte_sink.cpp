// The byte sinks: a descriptor written whole, and a growing buffer.
#include "byte_sink.hpp"

#include "descriptor_io.hpp"

namespace glyph2png {

bool FdSink::write(const void* bytes, std::size_t size) { return consoleart::write_all(fd_, bytes, size).ok(); }

bool MemorySink::write(const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), at, at + size);
  return true;
}

}  // namespace glyph2png
