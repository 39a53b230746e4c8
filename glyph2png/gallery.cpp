// The gallery page's HTML, its escaping and links, and its write through a temporary file.
#include "gallery.hpp"

#include <cctype>
#include <cstdint>

#include "byte_sink.hpp"
#include "target.hpp"
#include "write_file.hpp"

namespace glyph2png {
namespace {

constexpr const char* replacement_character = "\xEF\xBF\xBD";

// The length of the UTF-8 character at text[at], 0 when the bytes there are none (an overlong
// form, a surrogate, past U+10FFFF, cut short).
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  // C1 controls and the noncharacters U+FDD0..U+FDEF are no text an HTML page may hold.
  if ((code >= 0x80 && code <= 0x9F) || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return 0;
  return length;
}

std::string number(int value) { return std::to_string(value); }

// A size attribute pair, when both sides are known.
std::string size_attributes(int width, int height) {
  if (width <= 0 || height <= 0) return "";
  return " width=\"" + number(width) + "\" height=\"" + number(height) + "\"";
}

void add_field(std::string& page, const char* label, const std::string& value) {
  if (value.empty()) return;
  page += "<dt>";
  page += label;
  page += "</dt><dd>" + html_escaped(value) + "</dd>";
}

// Laid out without script: a grid of cards as wide as the thumbnails, pixels kept sharp.
constexpr const char* style =
    "body{margin:1.5em;background:#111;color:#ddd;font:15px/1.4 sans-serif}"
    "h1{font-size:1.4em;margin:0 0 1em;overflow-wrap:anywhere}"
    "h2{font-size:1.2em;margin:1.5em 0 .5em}"
    ".packs{overflow-wrap:anywhere}"
    "a{color:#8cf}"
    "img{image-rendering:pixelated;display:block;max-width:100%;height:auto;background:#000}"
    ".about{margin:0 0 1.5em}"
    ".pictures{display:flex;flex-wrap:wrap;gap:1.2em;list-style:none;margin:0;padding:0}"
    ".pictures li{width:min-content;min-width:12em;max-width:100%}"
    ".name{font-weight:bold;overflow-wrap:anywhere}"
    "dl{margin:.3em 0 0;display:grid;grid-template-columns:auto 1fr;gap:0 .6em}"
    "dt{color:#999}dd{margin:0;overflow-wrap:anywhere}";

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&#39;"; ++i; continue;
      default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    // Tabs and line ends are text; every other C0 control, and DEL, is not.
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
      out += replacement_character;
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(text, i);
    if (length == 0) {
      out += replacement_character;
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string percent_encoded(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      out += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

bool is_file_id(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.size() != 11) return false;
  std::string lower;
  for (const char c : last) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "file_id.diz" || lower == "file_id.ans";
}

std::string gallery_page(const std::string& heading, const std::vector<GalleryEntry>& entries,
                         const std::vector<GalleryLink>& pages) {
  const std::string title = html_escaped(heading);
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + title + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
  page += "<h1>" + title + "</h1>\n";
  const GalleryEntry* about = nullptr;
  for (const GalleryEntry& entry : entries) {
    if (is_file_id(entry.name)) {
      about = &entry;
      break;
    }
  }
  if (about != nullptr) {
    page += "<section class=\"about\"><a href=\"" + percent_encoded(about->picture) + "\"><img src=\"" +
            percent_encoded(about->picture) + "\" alt=\"" + html_escaped(about->name) + "\"" +
            size_attributes(about->picture_width, about->picture_height) + "></a></section>\n";
  }
  page += "<ul class=\"pictures\">\n";
  for (const GalleryEntry& entry : entries) {
    if (&entry == about) continue;
    const std::string link = percent_encoded(entry.picture);
    const std::string name = html_escaped(entry.name);
    page += "<li><a href=\"" + link + "\"><img src=\"" + percent_encoded(entry.thumbnail) + "\" alt=\"" + name + "\"" +
            size_attributes(entry.thumbnail_width, entry.thumbnail_height) + "></a>";
    page += "<div class=\"name\"><a href=\"" + link + "\">" + name + "</a></div>";
    page += "<div>" + number(entry.columns) + " x " + number(entry.rows) + " cells</div>";
    if (entry.sauce && !(entry.title.empty() && entry.author.empty() && entry.group.empty() && entry.date.empty())) {
      page += "<dl>";
      add_field(page, "Title", entry.title);
      add_field(page, "Author", entry.author);
      add_field(page, "Group", entry.group);
      add_field(page, "Date", entry.date);
      page += "</dl>";
    }
    page += "</li>\n";
  }
  page += "</ul>\n";
  if (!pages.empty()) {
    page += "<h2>Packs</h2>\n<ul class=\"packs\">\n";
    for (const GalleryLink& link : pages) {
      page += "<li><a href=\"" + percent_encoded(link.page) + "\">" + html_escaped(link.name) + "</a></li>\n";
    }
    page += "</ul>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

consoleart::Status write_gallery(const std::string& folder, const std::string& page) {
  const std::string path = folder.empty() ? gallery_name : folder + (folder.back() == '/' ? "" : "/") + gallery_name;
  // No input of its own to keep it from: the page is never read as art.
  const consoleart::Result<Target> target = prepare_output("", path);
  if (!target) return target.reason();
  return write_output(*target, [&page](ByteSink& sink) { return sink.write(page.data(), page.size()); });
}

}  // namespace glyph2png
