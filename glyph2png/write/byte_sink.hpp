// Where encoded bytes go, in order: a file descriptor, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "result.hpp"

namespace glyph2png {

// Takes the bytes in order, or says why they could not go (Why::output, with errno set).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual consoleart::Status write(const void* bytes, std::size_t size) = 0;
};

// A write that failed, in the system's words for errno (EIO when it says none).
consoleart::Reason write_failure();

// Writes everything to a file descriptor, retrying short and interrupted writes.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  consoleart::Status write(const void* bytes, std::size_t size) override;

 private:
  int fd_;
};

// Collects everything in memory.
class MemorySink : public ByteSink {
 public:
  consoleart::Status write(const void* bytes, std::size_t size) override;
  std::vector<std::uint8_t> bytes;
};

}  // namespace glyph2png
