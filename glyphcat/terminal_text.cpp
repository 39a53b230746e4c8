// Cells into UTF-8 text and SGR sequences, each colour written once for its run.
#include "terminal_text.hpp"

#include <locale.h>
#include <wchar.h>

#include <array>
#include <mutex>
#include <unordered_map>

namespace glyphcat {
namespace {

constexpr char32_t largest_character = 0x10FFFF;

// Code page 437's characters, from the scene reader's own table (cp437_to_utf8), decoded once.
const std::array<char32_t, 256>& cp437_characters() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> characters{};
    for (int code = 0; code < 256; ++code) {
      const std::string utf8 = consoleart::scene::cp437_to_utf8(std::string(1, static_cast<char>(code)));
      const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
      char32_t c = byte(0);
      if (utf8.size() == 2) c = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
      if (utf8.size() == 3) c = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
      characters[static_cast<std::size_t>(code)] = c;
    }
    return characters;
  }();
  return table;
}

// A colour as its SGR parameters, packed so that equal colours compare equal: the index of the 16
// or the 256, or the RGB itself. unset: nothing written yet on this row.
constexpr std::int32_t unset = -1;

std::int32_t colour_key(Rgb colour, Depth depth) {
  switch (depth) {
    case Depth::sixteen:
      return nearest_of_16(colour);
    case Depth::two_fifty_six:
      return nearest_of_256(colour);
    case Depth::direct:
      break;
  }
  return std::int32_t{colour.r} << 16 | std::int32_t{colour.g} << 8 | colour.b;
}

void append_number(unsigned value, std::string& out) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

// The parameters of a colour for the foreground (30, 38) or the background (40, 48).
void append_colour(std::int32_t key, Depth depth, bool background, std::string& out) {
  switch (depth) {
    case Depth::sixteen: {
      const bool bright = key >= 8;
      // The bright colours by their own numbers (90-97, 100-107): bold would change the font.
      const unsigned base = background ? (bright ? 100 : 40) : (bright ? 90 : 30);
      append_number(base + static_cast<unsigned>(ansi_of_vga[static_cast<std::size_t>(key & 7)]), out);
      return;
    }
    case Depth::two_fifty_six:
      out += background ? "48;5;" : "38;5;";
      append_number(static_cast<unsigned>(key), out);
      return;
    case Depth::direct:
      out += background ? "48;2;" : "38;2;";
      append_number(static_cast<unsigned>(key >> 16 & 0xFF), out);
      out += ';';
      append_number(static_cast<unsigned>(key >> 8 & 0xFF), out);
      out += ';';
      append_number(static_cast<unsigned>(key & 0xFF), out);
      return;
  }
}

}  // namespace

char32_t unicode_of_cp437(std::uint8_t code) { return cp437_characters()[code]; }

bool takes_one_column(char32_t character) {
  // Asked in a UTF-8 locale of this thread's own, whatever the program's locale is; a system with
  // none takes every character for one column.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return true;
  static std::mutex guard;
  static std::unordered_map<char32_t, bool> known;
  const std::lock_guard<std::mutex> lock(guard);
  const auto found = known.find(character);
  if (found != known.end()) return found->second;
  const locale_t before = uselocale(utf8);
  const bool one = wcwidth(static_cast<wchar_t>(character)) == 1;
  uselocale(before);
  known.emplace(character, one);
  return one;
}

char32_t unicode_of_code(int code) {
  if (code >= 0 && code < 256) return unicode_of_cp437(static_cast<std::uint8_t>(code));
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < 0 || code > static_cast<int>(largest_character) || surrogate) return U' ';
  const auto character = static_cast<char32_t>(code);
  return takes_one_column(character) ? character : U' ';
}

bool shows_no_foreground(char32_t character) {
  constexpr char32_t no_break_space = 0xA0;  // CP437's 255, drawn blank
  return character == U' ' || character == no_break_space;
}

bool shows_no_background(char32_t character) {
  constexpr char32_t full_block = 0x2588;  // CP437's 219
  return character == full_block;
}

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_text(const Picture& picture, Depth depth, int columns, std::string& out) {
  const int width = columns > 0 && columns < picture.width ? columns : picture.width;
  // About a byte a cell and a few for each row's colours and its end, reserved once.
  out.reserve(out.size() + static_cast<std::size_t>(width + 16) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    // Each row starts from the terminal's own colours, as the last one ended with a reset.
    std::int32_t fg = unset, bg = unset;
    bool blink = false;
    const TextCell* row = picture.cells.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
    for (int x = 0; x < width; ++x) {
      const TextCell& cell = row[x];
      // A colour no pixel of the cell shows is left as it is, so that a run goes on through it.
      const bool fg_shows = !shows_no_foreground(cell.character);
      const bool bg_shows = !shows_no_background(cell.character);
      const std::int32_t want_fg = fg_shows ? colour_key(cell.fg, depth) : fg;
      const std::int32_t want_bg = bg_shows ? colour_key(cell.bg, depth) : bg;
      const bool want_blink = fg_shows ? cell.blink : blink;
      if (want_fg != fg || want_bg != bg || want_blink != blink) {
        out += "\x1b[";
        bool first = true;
        const auto separate = [&] {
          if (!first) out += ';';
          first = false;
        };
        if (want_blink != blink) {
          separate();
          out += want_blink ? "5" : "25";
        }
        if (want_fg != fg) {
          separate();
          append_colour(want_fg, depth, false, out);
        }
        if (want_bg != bg) {
          separate();
          append_colour(want_bg, depth, true, out);
        }
        out += 'm';
        fg = want_fg;
        bg = want_bg;
        blink = want_blink;
      }
      append_utf8(cell.character, out);
    }
    // "ESC[m" is SGR 0, the reset, in its shortest form.
    out += "\x1b[m\n";
  }
}

}  // namespace glyphcat
