// A gallery page of converted pictures: one HTML5 file of thumbnails linked to their PNGs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace glyph2png {

// The page's name in its folder.
inline constexpr const char* gallery_name = "index.html";

// One picture on the page, wherever it came from. picture and thumbnail are paths relative to
// the page's folder (any bytes: they are percent-encoded into the links), name the text shown for
// it, its size in cells and its PNGs' pixels (0: not known), and SAUCE's fields in UTF-8 (date as
// CCYY-MM-DD where it is one) when there is a record.
struct GalleryEntry {
  std::string picture;
  std::string thumbnail;
  std::string name;
  int columns = 0;
  int rows = 0;
  int picture_width = 0;
  int picture_height = 0;
  int thumbnail_width = 0;
  int thumbnail_height = 0;
  bool sauce = false;
  std::string title;
  std::string author;
  std::string group;
  std::string date;
};

// Text for an HTML element or a quoted attribute: & < > " ' as references; bytes that are not
// UTF-8, and control characters HTML does not allow, as U+FFFD.
std::string html_escaped(std::string_view text);

// A path for a link's URL: every byte but RFC 3986's unreserved ones (letters, digits, - . _ ~)
// and '/' as %XX.
std::string percent_encoded(std::string_view path);

// Whether the name's last component is FILE_ID.DIZ or FILE_ID.ANS, in any case: a pack's own
// description, which the page draws at its top.
bool is_file_id(std::string_view name);

// Another page the page links to (a pack's own): its path relative to the page's folder (any
// bytes), and the text shown for it.
struct GalleryLink {
  std::string page;
  std::string name;
};

// The page: heading as its title, the first entry that is_file_id drawn whole at the top, then
// every other entry in order, its thumbnail linked to its picture, with its name, cells and
// SAUCE's title, author, group and date; then a link to each of the other pages, when there are
// any. No script, every text escaped.
std::string gallery_page(const std::string& heading, const std::vector<GalleryEntry>& entries,
                         const std::vector<GalleryLink>& pages = {});

// The page written as folder/index.html whole or not at all, as the PNGs are; done, or why not.
consoleart::Status write_gallery(const std::string& folder, const std::string& page);

}  // namespace glyph2png
