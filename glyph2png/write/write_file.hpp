// Writing a PNG into its target whole or not at all: an unnamed file linked, or held then sent.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "byte_sink.hpp"
#include "result.hpp"
#include "target.hpp"

namespace glyph2png {

// Writes the PNG's bytes into a sink; done, or why not.
using Encoder = std::function<consoleart::Status(ByteSink&)>;

// Encodes into the target with encode; done, or the one-line reason ("cannot write OUTPUT: ..."
// or "not written to OUTPUT: ..." before the encoder's own words, keeping its Why). A failure
// leaves the target as it was.
//
// A file's PNG is written into an unnamed file in the target's folder (O_TMPFILE) and linked into
// place once complete, so that nothing a death leaves behind has a name; a file it replaces gets
// it under a partial name first, renamed over it at once. Where the file system makes no unnamed
// file, it is written under the partial name throughout, which an ending signal removes.
consoleart::Status write_output(const Target& target, const Encoder& encode);

// The partial name of path: its last component followed by ".partial-" and letters, the component
// cut (at a whole UTF-8 character) so that the name stays within longest_name bytes.
std::string partial_name(const std::string& path, const std::string& letters, std::size_t longest_name);

}  // namespace glyph2png
