// A console-art file read whole, once, before any loader sees it, into a sealed in-memory file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace consoleart {

enum class InputEnd {
  read,        // the whole file is in the copy
  unreadable,  // it could not be opened or read: error_number
  empty,       // it holds no bytes at all
  too_large,   // it is longer than the largest size allowed
  abandoned,   // the caller gave up waiting for it (see InputWatch)
};

// Something else the caller waits on while a slow file is awaited (a window's display): whenever
// fd has something to read, go_on is asked whether to keep waiting; false abandons the file.
struct InputWatch {
  int fd = -1;
  std::function<bool()> go_on;
};

// The copy is sealed, so that nobody (the loader included) can change it; its first bytes are kept
// for the format choice.
class Input {
 public:
  Input() = default;
  ~Input();
  Input(Input&& other) noexcept;
  Input& operator=(Input&& other) noexcept;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  InputEnd end() const { return end_; }
  int error_number() const { return error_number_; }
  // The copy, read-only, of size() bytes; -1 unless end() is read.
  int fd() const { return fd_; }
  std::size_t size() const { return size_; }
  // The first bytes of the file, at most signature_bytes of them.
  std::string_view first_bytes() const { return first_bytes_; }

  friend Input read_input(const std::string& file, std::size_t largest_bytes, const InputWatch& watch);
  friend Input input_of_bytes(std::string_view bytes);

 private:
  InputEnd end_ = InputEnd::unreadable;
  int error_number_ = 0;
  int fd_ = -1;
  std::size_t size_ = 0;
  std::string first_bytes_;
};

// Opens file and reads it to its end as cat does: waiting for a FIFO's writer or a slow pipe for as
// long as it takes (a signal that ends the program ends the wait), and stopping past largest_bytes.
// Names of the caller's own descriptors (/dev/stdin, /dev/fd/N, /proc/self/fd/N, a shell's <(...))
// open what those descriptors hold. With a watch, its descriptor is looked at all the while.
Input read_input(const std::string& file, std::size_t largest_bytes, const InputWatch& watch = {});

// The same copy made of bytes already in memory (a pack's member): read, or empty for no bytes;
// unreadable (error_number) when no sealed copy can be made.
Input input_of_bytes(std::string_view bytes);

}  // namespace consoleart
