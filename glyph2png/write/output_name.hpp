// Which name each PNG takes: FILE.png beside FILE, or in the folder given with -d.
#pragma once

#include <string>

#include "result.hpp"

namespace glyph2png {

// The name that stands for standard input as FILE and standard output as -o.
inline constexpr const char* standard_stream_name = "-";

// The output name when the user gave none: FILE.png, for a regular FILE only; or why there is no
// such name (Why::refused).
consoleart::Result<std::string> default_output(const std::string& file);

// The name of file's PNG in folder: its last path component plus ".png"; empty for standard input
// and for a name that ends in a slash.
std::string name_in_folder(const std::string& folder, const std::string& file);

// Whether folder names a folder: done, or the one-line reason it is none (Why::system when it
// cannot be looked at, Why::refused when it is something else).
consoleart::Status check_folder(const std::string& folder);

}  // namespace glyph2png
