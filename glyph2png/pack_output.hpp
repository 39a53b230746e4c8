// A pack's art members written as PNGs into the pack's own folder, made safely along each path.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert.hpp"
#include "gallery.hpp"
#include "glyphs.hpp"
#include "result.hpp"
#include "workers.hpp"

namespace glyph2png {

// The folder a pack's PNGs go into, beside the pack or in output_dir (when not empty): its last
// component without its extension (pack.zip -> pack), or NAME.d for a name with no extension.
std::string pack_folder(const std::string& pack, const std::string& output_dir);

// Makes (or opens) the folder under base for each component of folders in turn ("a/b": base/a,
// then base/a/b), every one with O_NOFOLLOW | O_DIRECTORY from the one before it, so that a link
// in the way is never followed and nothing is made outside base. Done, or why not (Why::output).
consoleart::Status make_folders(const std::string& base, const std::string& folders);

// What the caller is told while a pack converts.
struct PackCalls {
  std::function<void(const std::string& line)> say;                 // one line for standard error
  std::function<void(std::size_t members)> counted;                 // the art members, once known
  std::function<void(const std::string& shown)> converting;         // the member starting
  std::function<void(const std::string& folder)> paged;             // the pack's page written (may be empty)
};

// Converts every art member of pack (read_pack) into pack_folder(pack, output_dir), keeping the
// members' folders: MEMBER.png for each, drawn at sizes (with MEMBER.thumb.png beside it when
// sizes asks for thumbnails; a member whose PNG or thumbnail would take a name another member's
// takes is refused); with gallery, the pack's page as index.html in its folder, an entry a member
// converted. Says a line for every member refused or not converted, the pack's failure or
// warning, the page's failure, and at the end how many pictures were converted and how many
// members passed over (not when quiet). Returns 0 when every member that is art converted and
// nothing was refused, else 1.
int convert_pack(const std::string& pack, const std::string& output_dir, int scale, const Reading& reading,
                 const GlyphSource& glyphs, const Sizes& sizes, bool gallery, bool quiet, const PackCalls& calls);

}  // namespace glyph2png
