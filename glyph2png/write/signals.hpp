// The temporary file a signal removes before it lets the signal end the program.
#pragma once

#include <string>

#include <sys/types.h>

namespace glyph2png {

// Makes the new file name for writing (it must not exist), with mode as open makes any file (less
// the umask, or as the folder's default ACL says), and records it as the one a signal removes; -1
// with errno set when there is none (ENAMETOOLONG for a name too long to record).
int create_partial_file(const std::string& name, mode_t mode);

// The file recorded last is no longer one a signal removes.
void forget_partial_file();

// Removes the temporary file of a conversion that a signal interrupts, then lets the signal end
// the program as it would have.
void remove_partial_output_on_signals();

}  // namespace glyph2png
