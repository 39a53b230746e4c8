// Where the text goes: standard output, or a file replaced whole through a temporary file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace glyphcat {

// An open output. A regular file (or a new one) is written into a file of no name (O_TMPFILE) or
// a hidden temporary one in the same folder, which takes the name only when finish succeeds:
// the file is replaced whole or not at all. A link is written through to the file it names; a
// file that is no regular one (a device, a FIFO) is written into as it is, never replaced; a
// folder, or a file that is also one of the inputs, is refused.
class Output {
 public:
  // "-": standard output. inputs: the FILEs read ("-" for standard input), none of which the
  // output may be.
  static consoleart::Result<Output> open(const std::string& name, const std::vector<std::string>& inputs);

  Output(Output&& other) noexcept;
  Output& operator=(Output&&) = delete;
  Output(const Output&) = delete;
  ~Output();

  consoleart::Status write(std::string_view text);
  // Everything written: the file takes its name (its old one's permissions, or a new file's by
  // the umask). Standard output is left open for the caller to flush.
  consoleart::Status finish();

  // The output's name for messages.
  const std::string& shown() const { return shown_; }

 private:
  Output() = default;
  int fd_ = -1;
  bool owned_ = false;          // fd_ is ours to close
  bool replaces_ = false;       // the text goes into a temporary file that takes path_ at the end
  bool unnamed_ = false;        // that file is an O_TMPFILE one; else it is temporary_
  std::string path_;            // the file that is replaced (links followed)
  std::string temporary_;       // the hidden temporary file while it has a name of its own
  std::string shown_;
  bool failed_ = false;         // a write failed: finish keeps the old file
};

}  // namespace glyphcat
