// Writing a PNG into its target whole or not at all: a temporary file renamed, or held then sent.
#pragma once

#include <functional>

#include "byte_sink.hpp"
#include "result.hpp"
#include "target.hpp"

namespace glyph2png {

// Writes the PNG's bytes into a sink; done, or why not.
using Encoder = std::function<consoleart::Status(ByteSink&)>;

// Encodes into the target with encode; done, or the one-line reason ("cannot write OUTPUT: ..."
// or "not written to OUTPUT: ..." before the encoder's own words, keeping its Why). A failure
// leaves the target as it was.
consoleart::Status write_output(const Target& target, const Encoder& encode);

}  // namespace glyph2png
