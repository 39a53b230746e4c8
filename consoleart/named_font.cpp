// The font a SAUCE record names, looked up among the built-in fonts and the user's font folder.
#include "named_font.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "builtin_glyphs.hpp"
#include "quoting.hpp"

namespace consoleart {
namespace {

constexpr int vga_height_pixels = 16;
constexpr int ega_height_pixels = 14;
constexpr int small_height_pixels = 8;
constexpr int vga_graphics_height_pixels = 19;  // VGA25G: 25 rows of 640 x 480
constexpr int default_code_page = 437;
constexpr std::size_t longest_code_page_digits = 5;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// A code page written as digits, or nullopt for a word (SAUCE's "MIK", "KAM", "MAZ").
std::optional<int> code_page_number(const std::string& code_page) {
  if (code_page.empty()) return default_code_page;
  if (code_page.size() > longest_code_page_digits) return std::nullopt;
  for (const char c : code_page) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::atoi(code_page.c_str());
}

std::optional<scene::Font> builtin_font_of(const std::string& code_page, int height) {
  const std::optional<int> number = code_page_number(code_page);
  if (!number) return std::nullopt;
  const std::optional<builtin_font::CodePageFont> found = builtin_font::code_page_font(*number, height);
  if (!found) return std::nullopt;
  scene::Font font;
  font.height = height;
  font.glyph_count = 256;
  font.rows.assign(found->rows, found->rows + static_cast<std::size_t>(font.glyph_count) * height);
  return font;
}

// The IBM name of a code page's font at a height, as SAUCE writes it; the 8-pixel font is "VGA50"
// but for a name of the EGA's.
std::string ibm_name(int height, const std::string& code_page, bool ega) {
  const std::string mode = height == vga_height_pixels   ? "VGA"
                           : height == ega_height_pixels ? "EGA"
                           : ega                         ? "EGA43"
                                                         : "VGA50";
  const bool plain = code_page.empty() || code_page == std::to_string(default_code_page);
  return "IBM " + mode + (plain ? "" : " " + code_page);
}

// The heights to look for an IBM mode's font at, its own first: "50", "25G" and "43" dropped, then
// EGA for VGA and VGA for EGA, then the last one.
std::vector<int> heights_for(const IbmFontName& name) {
  const std::string& mode = name.mode;
  if (mode == "VGA") return {vga_height_pixels, ega_height_pixels, small_height_pixels};
  if (mode == "VGA50") return {small_height_pixels, vga_height_pixels, ega_height_pixels};
  if (mode == "VGA25G") return {vga_graphics_height_pixels, vga_height_pixels, ega_height_pixels, small_height_pixels};
  if (mode == "EGA") return {ega_height_pixels, vga_height_pixels, small_height_pixels};
  return {small_height_pixels, ega_height_pixels, vga_height_pixels};  // EGA43
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A font file for the name in folder: none found, one read, or one that did not read.
struct FolderFont {
  std::optional<scene::Font> font;
  std::string failure;  // "PATH: why", when a file was there and did not give a font
};

bool usable(const scene::Font& font) {
  return font.height >= 1 && font.height <= 32 && (font.glyph_count == 256 || font.glyph_count == 512) &&
         font.rows.size() >= static_cast<std::size_t>(font.glyph_count) * font.height;
}

FolderFont folder_font(std::string_view name, const std::string& folder, const FontFileReader& read) {
  FolderFont found;
  if (folder.empty() || !read) return found;
  const std::string stem = folder + "/" + font_file_stem(name);
  for (const char* extension : font_file_extensions) {
    const std::string path = stem + extension;
    if (!is_regular_file(path)) continue;
    Result<scene::Font> font = read(path);
    if (font && usable(*font)) {
      found.font = std::move(*font);
      found.failure.clear();
      return found;
    }
    if (found.failure.empty()) {
      found.failure = quoted(path) + ": " + (font ? std::string("not a font of 1 to 32 rows") : font.reason().text);
    }
  }
  return found;
}

std::string not_carried(std::string_view name, const std::string& failure, const std::string& drawn_in) {
  const std::string asked = "the font \"" + one_line(scene::cp437_to_utf8(name)) + "\"";
  if (failure.empty()) return asked + " is not carried: drawn in " + drawn_in;
  return asked + " did not load from " + failure + ": drawn in " + drawn_in;
}

}  // namespace

std::optional<IbmFontName> ibm_font_name(std::string_view name) {
  const std::vector<std::string_view> words = words_of(name);
  if (words.size() < 2 || words.size() > 3 || upper(words[0]) != "IBM") return std::nullopt;
  IbmFontName ibm;
  ibm.mode = upper(words[1]);
  if (ibm.mode == "VGA") {
    ibm.height = vga_height_pixels;
  } else if (ibm.mode == "VGA50" || ibm.mode == "EGA43") {
    ibm.height = small_height_pixels;
  } else if (ibm.mode == "VGA25G") {
    ibm.height = vga_graphics_height_pixels;
  } else if (ibm.mode == "EGA") {
    ibm.height = ega_height_pixels;
  } else {
    return std::nullopt;
  }
  if (words.size() == 3) ibm.code_page = upper(words[2]);
  return ibm;
}

std::optional<scene::Font> builtin_named_font(std::string_view name) {
  const std::optional<IbmFontName> ibm = ibm_font_name(name);
  if (!ibm) return std::nullopt;
  return builtin_font_of(ibm->code_page, ibm->height);
}

std::vector<std::string> builtin_font_names() {
  std::vector<std::string> names;
  for (const builtin_font::CodePageFont& font : builtin_font::code_page_fonts()) {
    names.push_back(ibm_name(font.height, std::to_string(font.code_page), false));
  }
  return names;
}

std::string font_file_stem(std::string_view name) {
  std::string stem;
  for (const char c : trimmed(name)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) && byte < 0x80) {
      stem += static_cast<char>(std::tolower(byte));
    } else if (c == '+') {
      if (!stem.empty() && stem.back() != '-') stem += '-';
      stem += "plus";
    } else if (!stem.empty() && stem.back() != '-') {
      stem += '-';
    }
  }
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  return stem;
}

std::string user_font_folder() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/glyph2png/fonts";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/glyph2png/fonts";
  return {};
}

NamedFont named_font(std::string_view name, const std::string& folder, const FontFileReader& read) {
  NamedFont named;
  name = trimmed(name);
  if (name.empty()) return named;
  const std::optional<IbmFontName> ibm = ibm_font_name(name);
  if (ibm) {
    const std::string code_page = ibm->code_page.empty() ? std::to_string(default_code_page) : ibm->code_page;
    const bool ega = ibm->mode.compare(0, 3, "EGA") == 0;
    // The VGA 8 x 16 needs no font of the canvas's own.
    const auto found = [&](const std::string& page, int height, scene::Font font) {
      if (!(page == std::to_string(default_code_page) && height == vga_height_pixels)) named.font = std::move(font);
    };
    if (std::optional<scene::Font> exact = builtin_font_of(code_page, ibm->height)) {
      found(code_page, ibm->height, std::move(*exact));
      return named;
    }
    FolderFont file = folder_font(name, folder, read);
    if (file.font) {
      named.font = std::move(file.font);
      return named;
    }
    std::vector<std::string> pages = {code_page};
    if (code_page != std::to_string(default_code_page)) pages.push_back(std::to_string(default_code_page));
    for (const std::string& page : pages) {
      for (const int height : heights_for(*ibm)) {
        std::optional<scene::Font> font = builtin_font_of(page, height);
        if (!font) continue;
        // Another height of the same glyphs is what the file asked for; another code page is not.
        if (page != code_page || !file.failure.empty()) {
          named.warning = not_carried(name, file.failure, ibm_name(height, page == code_page ? ibm->code_page : "", ega));
        }
        found(page, height, std::move(*font));
        return named;
      }
    }
    named.warning = not_carried(name, file.failure, "IBM VGA");
    return named;
  }
  FolderFont file = folder_font(name, folder, read);
  if (!file.font && name.back() == '+') {
    FolderFont plain = folder_font(name.substr(0, name.size() - 1), folder, read);
    if (plain.font || file.failure.empty()) file = std::move(plain);
  }
  if (file.font) {
    named.font = std::move(file.font);
    return named;
  }
  named.warning = not_carried(name, file.failure, "IBM VGA");
  return named;
}

std::string apply_named_font(scene::Canvas& canvas, const std::string& folder, const FontFileReader& read) {
  constexpr std::uint8_t character = 1, binary_text = 5;
  const scene::Sauce& sauce = canvas.sauce;
  if (canvas.font_kind == scene::FontKind::file || !sauce.present) return {};
  if (sauce.data_type != character && sauce.data_type != binary_text) return {};
  NamedFont named = named_font(sauce.font_name, folder, read);
  if (named.font) {
    canvas.font_kind = scene::FontKind::file;
    canvas.font = std::move(*named.font);
  }
  return named.warning;
}

}  // namespace consoleart
