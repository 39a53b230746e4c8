// The pictures a gallery of FILEs shows: a folder's art files, the page's folder, each entry.
#pragma once

#include <string>
#include <vector>

#include "convert.hpp"
#include "gallery.hpp"
#include "result.hpp"

namespace glyph2png {

// Whether a name in a folder is one of art: its name says a format (an .apf by its own extension,
// not as the default of a name that says none), and it is no PNG or HTML page of ours.
bool names_a_format(const std::string& name);

// The FILEs with each folder among them replaced by the art files in it (regular files that
// names_a_format or that are packs, not hidden), in the order of their names; or why a folder cannot be listed
// (Why::system).
consoleart::Result<std::vector<std::string>> gallery_files(const std::vector<std::string>& given);

// The folder a FILE's PNG goes to when no -d is given: its own, "." for a bare name.
std::string folder_of(const std::string& file);

// The last component of a path.
std::string last_component(const std::string& path);

// The folder the page goes into: output_dir when given, else the one folder every FILE is in
// (through any link or spelling); or, when they are in more than one, the usage line that says so
// (Why::refused).
consoleart::Result<std::string> gallery_folder(const std::vector<std::string>& files, const std::string& output_dir);

// The link from the page in page_folder to the page in pack_folder ("stem/index.html"), when
// pack_folder lies right in page_folder (through any link or spelling); else empty: a pack's page
// elsewhere is not linked.
std::string page_link(const std::string& page_folder, const std::string& pack_folder);

// The page's heading: the folder's own name, that of its real path ("art" for "art/.").
std::string gallery_heading(const std::string& folder);

// The page's entry of a converted FILE: its PNGs by their names in the page's folder, its name
// shown, cells, pixels and SAUCE's fields.
GalleryEntry gallery_entry(const std::string& file, const Picture& picture);

// The entry of a pack's member on the page in folder (the pack's own): name as the pack gives it,
// its PNGs by their paths below folder (its own folders kept), cells, pixels and SAUCE's fields.
GalleryEntry member_entry(const std::string& name, const std::string& folder, const Picture& picture);

}  // namespace glyph2png
