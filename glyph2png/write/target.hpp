// Where one PNG may go: never onto its own input nor into a folder, through links and descriptors.
#pragma once

#include <string>

#include <sys/types.h>

#include "result.hpp"

namespace glyph2png {

// How messages name standard output, the output "-".
inline constexpr const char* standard_output_shown = "standard output";

// An output checked and ready to be written.
struct Target {
  enum class Kind {
    new_file,         // made unnamed in path's folder, linked into place when complete
    replaced_file,    // the same under a partial name renamed over it, keeping its owner and mode
    whole_to_stream,  // standard output, a descriptor, a device or FIFO: the PNG goes out once it is complete
  };
  Kind kind = Kind::new_file;
  std::string shown;    // the name as the user gave it ("standard output" for "-"), for messages
  std::string path;     // the file written: the end of any chain of links; empty for a descriptor
  int descriptor = -1;  // whole_to_stream: this process's descriptor written to (1 for standard output)
  mode_t mode = 0;    // replaced_file: the permission bits to keep
  uid_t owner = 0;
  gid_t group = 0;
};

// Checks where the PNG of file may go: not onto the file itself (by device and inode, through any
// path or link), not into a folder, not over a file the user may not write. A name of one of this
// process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one) is written
// into that descriptor as standard output is for "-"; a descriptor that is a terminal is refused.
// Returns the target, or the reason: Why::refused for an output that is its own input or a
// terminal, Why::output ("cannot write ...") otherwise.
consoleart::Result<Target> prepare_output(const std::string& file, const std::string& output);

// "SHOWN is a terminal; ..." (quoted where it needs it), as Why::refused.
consoleart::Reason onto_a_terminal(const std::string& shown);

// "cannot write SHOWN: " (quoted where it needs it) and what error_number says, as Why::output.
consoleart::Reason cannot_write(const std::string& shown, int error_number);

}  // namespace glyph2png
