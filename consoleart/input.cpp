// Reading a file whole into a sealed memfd, in the caller's process.
#include "input.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "art_format.hpp"
#include "descriptor_io.hpp"

namespace consoleart {
Input::~Input() {
  if (fd_ >= 0) close(fd_);
}

Input::Input(Input&& other) noexcept
    : end_(other.end_), error_number_(other.error_number_), fd_(std::exchange(other.fd_, -1)), size_(other.size_),
      first_bytes_(std::move(other.first_bytes_)) {}

Input& Input::operator=(Input&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    end_ = other.end_;
    error_number_ = other.error_number_;
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    first_bytes_ = std::move(other.first_bytes_);
  }
  return *this;
}

Input read_input(const std::string& file, std::size_t largest_bytes) {
  Input input;
  const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const int copy = in < 0 ? -1 : memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0) {
    input.error_number_ = errno;
    if (in >= 0) close(in);
    return input;
  }
  char buffer[1 << 16];
  std::size_t total = 0;
  for (;;) {
    const ssize_t got = read_some(in, buffer, sizeof buffer);
    if (got < 0) {
      input.error_number_ = errno;
      break;
    }
    if (got == 0) {
      input.end_ = total == 0 ? InputEnd::empty : InputEnd::read;
      break;
    }
    if (input.first_bytes_.size() < signature_bytes) {
      input.first_bytes_.append(buffer, std::min(static_cast<std::size_t>(got), signature_bytes - input.first_bytes_.size()));
    }
    total += static_cast<std::size_t>(got);
    if (total > largest_bytes) {
      input.end_ = InputEnd::too_large;
      break;
    }
    if (!write_all(copy, buffer, static_cast<std::size_t>(got))) {
      input.error_number_ = errno;
      break;
    }
  }
  close(in);
  // The copy is sealed: neither the loader nor anyone else can change, shrink or grow it.
  if (input.end_ == InputEnd::read &&
      fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
    input.fd_ = copy;
    input.size_ = total;
    return input;
  }
  if (input.end_ == InputEnd::read) {
    input.end_ = InputEnd::unreadable;
    input.error_number_ = errno;
  }
  close(copy);
  return input;
}

}  // namespace consoleart
