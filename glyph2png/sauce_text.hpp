// A SAUCE record in words: the PNG text chunks of its fields, and the report --sauce prints.
#pragma once

#include <string>
#include <vector>

#include "encode.hpp"
#include "scene.hpp"

namespace glyph2png {

// The chunks of a record's fields that hold something, in this order: Title, Author, Group (the
// art group, a keyword of its own), Creation Time (SAUCE's "CCYYMMDD" as CCYY-MM-DD when it is a
// date, else as written) and Comment (the comment lines, one a line); none when there is no record.
std::vector<TextChunk> sauce_texts(const consoleart::scene::Sauce& sauce);

// The record, one field a line ("Title: ...", the date as in Creation Time), text in UTF-8.
std::string sauce_report(const consoleart::scene::Sauce& sauce);

}  // namespace glyph2png
