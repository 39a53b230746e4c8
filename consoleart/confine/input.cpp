// Reading a file whole into a sealed memfd, in the caller's process.
#include "input.hpp"

#include <fcntl.h>
#include <poll.h>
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

namespace {

// How often a watch's go_on is asked even when its descriptor stays quiet: what its owner has
// read already, and holds, signals nothing more on the descriptor.
constexpr int watch_milliseconds = 250;

// Blocks until in has bytes or its end to read (true), or the watch's owner gives up (false).
bool await_bytes(int in, const InputWatch& watch) {
  for (;;) {
    pollfd watched[2] = {{in, POLLIN, 0}, {watch.fd, POLLIN, 0}};
    const int ready = poll(watched, 2, watch_milliseconds);
    if (ready < 0 && errno != EINTR) return true;  // let the read itself say what is wrong
    if (ready > 0 && watched[0].revents != 0) return true;
    if (!watch.go_on()) return false;
  }
}

}  // namespace

Input read_input(const std::string& file, std::size_t largest_bytes, const InputWatch& watch) {
  Input input;
  const bool watching = watch.fd >= 0 && watch.go_on;
  // Watched, a FIFO is opened without waiting for its writer, and each read waits in poll.
  const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC | (watching ? O_NONBLOCK : 0));
  const int copy = in < 0 ? -1 : memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0) {
    input.error_number_ = errno;
    if (in >= 0) close(in);
    return input;
  }
  char buffer[1 << 16];
  std::size_t total = 0;
  for (;;) {
    if (watching && !await_bytes(in, watch)) {
      input.end_ = InputEnd::abandoned;
      break;
    }
    const ssize_t got = read_some(in, buffer, sizeof buffer);
    if (got < 0 && errno == EAGAIN) continue;  // a FIFO whose writer has not written yet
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

Input input_of_bytes(std::string_view bytes) {
  Input input;
  input.first_bytes_ = std::string(bytes.substr(0, signature_bytes));
  if (bytes.empty()) {
    input.end_ = InputEnd::empty;
    return input;
  }
  const int copy = memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0) {
    input.error_number_ = errno;
    return input;
  }
  if (write_all(copy, bytes.data(), bytes.size()) &&
      fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
    input.end_ = InputEnd::read;
    input.fd_ = copy;
    input.size_ = bytes.size();
    return input;
  }
  input.error_number_ = errno;
  close(copy);
  return input;
}

}  // namespace consoleart
