// Where encoded bytes go, in order: a file descriptor, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyph2png {

// Takes the bytes in order; false (with errno set) when they could not go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const void* bytes, std::size_t size) = 0;
};

// Writes everything to a file descriptor, retrying short and interrupted writes.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(const void* bytes, std::size_t size) override;

 private:
  int fd_;
};

// Collects everything in memory.
class MemorySink : public ByteSink {
 public:
  bool write(const void* bytes, std::size_t size) override;
  std::vector<std::uint8_t> bytes;
};

}  // namespace glyph2png
