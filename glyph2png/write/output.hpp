// Where each PNG goes and how it gets there without harm: never over its own input, through links, keeping modes, whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace glyph2png {

// Where the encoded bytes go, in order; false (with errno set) when they could not go.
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

// The name that stands for standard input as FILE and standard output as -o.
inline constexpr const char* standard_stream_name = "-";

// An output checked and ready to be written.
struct Target {
  enum class Kind {
    new_file,         // made beside path under a temporary name, renamed into place when complete
    replaced_file,    // the same, keeping the mode of the file it replaces
    whole_to_stream,  // standard output, a descriptor, a device or FIFO: the PNG goes out once it is complete
  };
  Kind kind = Kind::new_file;
  std::string shown;    // the name as the user gave it, for messages
  std::string path;     // the file written: the end of any chain of links; empty for a descriptor
  int descriptor = -1;  // whole_to_stream: this process's descriptor written to (1 for standard output)
  mode_t mode = 0;    // replaced_file: the permission bits to keep
  uid_t owner = 0;
  gid_t group = 0;
};

// The output name when the user gave none: FILE.png, for a regular FILE only. Returns an empty
// text and sets name, or says why there is no such name.
std::string default_output(const std::string& file, std::string& name);

// The name of file's PNG in folder: its last path component plus ".png"; empty for standard input
// and for a name that ends in a slash.
std::string name_in_folder(const std::string& folder, const std::string& file);

// Whether folder names a folder; an empty text, or the one-line reason it is none.
std::string check_folder(const std::string& folder);

// Checks where the PNG of file may go: not onto the file itself (by device and inode, through any
// path or link), not into a folder, not over a file the user may not write. A name of one of this
// process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one) is written
// into that descriptor as standard output is for "-". Returns an empty text
// and fills target, or the reason (without the "cannot write" prefix when it is not about writing).
std::string prepare_output(const std::string& file, const std::string& output, Target& target);

// Encodes into the target with encode (which returns an empty text or why it failed); returns an
// empty text, or the one-line reason. A failure leaves the target as it was.
std::string write_output(const Target& target, const std::function<std::string(ByteSink&)>& encode);

// A file that a PNG replaces is freed on a thread of its own once the PNG has its name; returns once
// every one replaced so far is freed.
void let_go_of_replaced_files();

// Removes the temporary file of a conversion that a signal interrupts, then lets the signal end
// the program as it would have.
void remove_partial_output_on_signals();

}  // namespace glyph2png
