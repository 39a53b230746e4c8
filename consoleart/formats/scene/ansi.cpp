// ANSI art and PCBoard text read into cells: a bounded look at the bytes, then one pass drawing.
#include <algorithm>
#include <array>
#include <cstring>

#include "internal.hpp"

namespace consoleart::scene::detail {
namespace {

constexpr std::uint8_t bel = 0x07, lf = 0x0A, cr = 0x0D, tab = 0x09, sub = 0x1A, esc = 0x1B;
constexpr int tab_stop_columns = 8;
// Parameters past this many are read and ignored; values saturate here (every use clamps).
constexpr int max_parameters = 32;
constexpr int max_parameter_value = 999999;
constexpr int missing = -1;

// The reader's palette: 0-15 the VGA colours in attribute order, 16-255 xterm's cube and greys.
constexpr int palette_entries = 256;

struct Colour {
  bool is_rgb = false;
  std::uint8_t index = 0;  // into the palette: 0-15 in VGA attribute order
  Rgb rgb{};
};

// The palette entry of an xterm or Linux console colour number, whose first 16 are in ANSI order.
constexpr int entry_of_ansi(int n) { return n < 16 ? vga_of_ansi[n & 7] | (n & 8) : n; }

int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a control string between its introducer and its terminator.
struct Span {
  const std::uint8_t* begin;
  const std::uint8_t* end;
};

// Where a control string that starts at p ends. ST (ESC \) ends it, and BEL too where bel_ends
// (OSC); terminated then, and next is the byte after the terminator. An ESC that begins anything
// else ends the string unterminated, next at that ESC, which starts the sequence after. The end of
// the art (or SUB, which ends it) leaves it unterminated with next at the end.
struct StringEnd {
  Span text;
  const std::uint8_t* next;
  bool terminated;
};
StringEnd find_string_end(const std::uint8_t* p, const std::uint8_t* end, bool bel_ends) {
  const std::uint8_t* const begin = p;
  for (; p < end; ++p) {
    const std::uint8_t b = *p;
    if (b == esc) {
      if (end - p < 2) break;
      if (p[1] == '\\') return {{begin, p}, p + 2, true};
      return {{begin, p}, p, false};
    }
    if (b == bel && bel_ends) return {{begin, p}, p + 1, true};
    if (b == sub) break;
  }
  return {{begin, end}, end, false};
}

// One colour of XParseColor's forms that xterm takes: "rgb:" and 1 to 4 hex digits a component
// (scaled to 8 bits), or "#" and 3, 6, 9 or 12 digits (their top 8 bits a component).
bool parse_colour(Span text, Rgb& out) {
  const std::size_t n = static_cast<std::size_t>(text.end - text.begin);
  const std::uint8_t* p = text.begin;
  std::uint8_t parts[3] = {};
  if (n > 4 && std::equal(p, p + 4, "rgb:")) {
    p += 4;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        if (p == text.end || *p != '/') return false;
        ++p;
      }
      unsigned value = 0;
      int digits = 0;
      for (; p < text.end && hex_digit(*p) >= 0; ++p, ++digits) {
        if (digits == 4) return false;
        value = value * 16 + static_cast<unsigned>(hex_digit(*p));
      }
      if (digits == 0) return false;
      const unsigned top = (1u << (4 * digits)) - 1;
      parts[i] = static_cast<std::uint8_t>((value * 255 + top / 2) / top);
    }
    if (p != text.end) return false;
  } else if (n > 1 && *p == '#' && (n - 1) % 3 == 0 && n - 1 <= 12) {
    const std::size_t digits = (n - 1) / 3;
    ++p;
    for (int i = 0; i < 3; ++i) {
      unsigned value = 0;
      for (std::size_t d = 0; d < digits; ++d, ++p) {
        if (hex_digit(*p) < 0) return false;
        value = value * 16 + static_cast<unsigned>(hex_digit(*p));
      }
      parts[i] = static_cast<std::uint8_t>(digits == 1 ? value << 4 : value >> (4 * (digits - 2)));
    }
  } else {
    return false;
  }
  out = Rgb{parts[0], parts[1], parts[2]};
  return true;
}

// A decimal number that is the whole of text, at most max; -1 otherwise.
int parse_number(Span text, int max) {
  if (text.begin == text.end) return -1;
  int value = 0;
  for (const std::uint8_t* p = text.begin; p < text.end; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    if (value > max) return -1;
  }
  return value;
}

// The next ';'-separated field of text, which is consumed up to the field's end and its ';'.
Span next_field(Span& text) {
  const std::uint8_t* semicolon = std::find(text.begin, text.end, static_cast<std::uint8_t>(';'));
  const Span field{text.begin, semicolon};
  text.begin = semicolon == text.end ? text.end : semicolon + 1;
  return field;
}

// The length of the UTF-8 sequence of two to four bytes at p, its character in out; 0 when the
// bytes there are none (a stray continuation byte, an overlong form, a surrogate, a character past
// U+10FFFF, or a sequence cut short by the end).
int utf8_sequence(const std::uint8_t* p, const std::uint8_t* end, char32_t& out) {
  const std::uint8_t lead = *p;
  int length = 0;
  char32_t u = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, u = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, u = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, u = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    u = (u << 6) | (p[i] & 0x3Fu);
  }
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  out = u;
  return length;
}

// The glyph that stands in for a character code page 437 lacks: a small square, drawn until the
// programs carry glyphs for Unicode.
constexpr std::uint16_t missing_glyph = 0xFE;

// How an ANSI file's bytes are read, decided by one look at its first bytes before drawing.
struct TextKind {
  bool utf8 = false;         // characters as UTF-8, each drawn by its CP437 glyph
  std::size_t skipped = 0;   // a UTF-8 byte-order mark, not drawn
  bool xterm_colours = false;  // an SGR of 38;5, 48;5, 38;2 or 48;2
};

// The look stops after this many bytes: a file longer still that turns out invalid UTF-8 past
// them draws each invalid byte as missing_glyph.
constexpr std::size_t look_bytes = std::size_t{1} << 20;

// Whether a SAUCE record says the art is in a DOS code page: an IBM font (VGA or EGA, of any code
// page), a DOS format's type (PCBoard, Avatar, TundraDraw), or a binary type (BIN, XBin).
bool sauce_says_code_page(const Sauce& sauce) {
  if (!sauce.present) return false;
  if (sauce.font_name.compare(0, 4, "IBM ") == 0) return true;
  constexpr std::uint8_t character = 1, binary_text = 5, xbin = 6;
  constexpr std::uint8_t pcboard_type = 4, avatar_type = 5, tundra_type = 8;
  if (sauce.data_type == binary_text || sauce.data_type == xbin) return true;
  return sauce.data_type == character &&
         (sauce.file_type == pcboard_type || sauce.file_type == avatar_type || sauce.file_type == tundra_type);
}

// A CSI sequence's parameters, read only to see whether it is an SGR with xterm's colours; returns
// where the sequence ends, as the reader would (or end, for one cut there).
const std::uint8_t* look_at_csi(const std::uint8_t* p, const std::uint8_t* end, bool& xterm_colours) {
  int params[max_parameters];
  int count = 0;
  int value = missing;
  bool plain = true;  // no private marker or intermediate byte
  for (; p < end; ++p) {
    const std::uint8_t b = *p;
    if (b >= '0' && b <= '9') {
      value = value == missing ? b - '0' : std::min(value * 10 + (b - '0'), max_parameter_value);
    } else if (b == ';' || b == ':') {
      if (count < max_parameters) params[count++] = value;
      value = missing;
    } else if (b >= 0x20 && b <= 0x3F) {
      plain = false;
    } else if (b >= 0x40 && b <= 0x7E) {
      if (count < max_parameters) params[count++] = value;
      if (b == 'm' && plain) {
        for (int i = 0; i + 1 < count; ++i) {
          const bool colour = params[i] == 38 || params[i] == 48;
          if (colour && (params[i + 1] == 5 || params[i + 1] == 2)) xterm_colours = true;
        }
      }
      return p + 1;
    } else {
      return p;
    }
  }
  return p;
}

// One pass over the art's first look_bytes (to SUB, which ends it): its SGRs for xterm's colours
// and, where UTF-8 may apply, whether it is UTF-8: a byte-order mark, or valid UTF-8 with at least
// one multi-byte sequence. Any invalid sequence makes it code page 437, the mark too.
TextKind look_at_text(const std::uint8_t* data, std::size_t size, bool utf8_may_apply) {
  TextKind kind;
  const std::uint8_t* const end = data + size;
  const std::uint8_t* const look_end = data + std::min(size, look_bytes);
  const bool bom = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
  bool valid = utf8_may_apply;
  bool multibyte = false;
  const std::uint8_t* p = bom ? data + 3 : data;
  while (p < look_end) {
    if (!valid) {
      if (kind.xterm_colours) break;  // nothing is left to decide
      // Only SGRs are left to look at: on to the next ESC, unless SUB ends the art first.
      const auto* next = static_cast<const std::uint8_t*>(std::memchr(p, esc, static_cast<std::size_t>(look_end - p)));
      if (next == nullptr) break;
      if (std::memchr(p, sub, static_cast<std::size_t>(next - p)) != nullptr) break;
      p = next;
    }
    const std::uint8_t b = *p;
    if (b < 0x80) {
      if (b == sub) break;
      if (b == esc && !kind.xterm_colours && end - p >= 2 && p[1] == '[') {
        p = look_at_csi(p + 2, look_end, kind.xterm_colours);
        continue;
      }
      ++p;
      continue;
    }
    char32_t u;
    const int length = utf8_sequence(p, end, u);
    if (length == 0) {
      valid = false;
      // Once xterm's colours are seen and the encoding is CP437, nothing is left to decide.
      if (kind.xterm_colours) break;
      ++p;
      continue;
    }
    multibyte = true;
    p += length;
  }
  kind.utf8 = valid && (bom || multibyte);
  kind.skipped = kind.utf8 && bom ? 3 : 0;
  return kind;
}

// Reads the bytes in one pass: control bytes, CSI sequences (cursor moves, erases, wrapping, SGR
// colours, iCE, PabloDraw's 24-bit colour), control strings (skipped; those that set palette
// colours acted on) and, for PCBoard, its @X colour codes.
class AnsiReader {
 public:
  AnsiReader(Grid& grid, bool ice, bool ice_fixed, bool pcboard, bool utf8, bool deferred_wrap)
      : grid_(grid), ice_(ice), ice_fixed_(ice_fixed), pcboard_(pcboard), utf8_(utf8), deferred_wrap_(deferred_wrap) {
    reset_attributes();
  }

  void run(const std::uint8_t* p, const std::uint8_t* end);
  // Whether iCE colours were on at any point.
  bool ice_seen() const { return ice_seen_; }

 private:
  void put(std::uint16_t glyph) {
    if (wrap_pending_ && wrap_) {
      col_ = 0;
      next_row();
    }
    wrap_pending_ = false;
    if (Cell* c = grid_.cell(col_, row_)) {
      *c = pen_;
      c->glyph = glyph;
    }
    if (++col_ == grid_.width()) {
      if (wrap_ && !deferred_wrap_) {
        col_ = 0;
        next_row();
      } else {
        col_ = grid_.width() - 1;
        wrap_pending_ = wrap_;
      }
    }
  }
  // A UTF-8 sequence at p, whose lead byte the caller has read: its glyph drawn, and where the
  // sequence ends. An invalid one (only past the first look) draws the stand-in for its lead byte.
  const std::uint8_t* put_utf8(const std::uint8_t* p, const std::uint8_t* end) {
    char32_t u = 0;
    const int length = utf8_sequence(p - 1, end, u);
    if (length == 0) {
      put(missing_glyph);
      return p;
    }
    const int glyph = cp437_of_unicode(u);
    put(glyph < 0 ? missing_glyph : static_cast<std::uint16_t>(glyph));
    return p - 1 + length;
  }
  // Rows past the limit gather on the row just beyond it, where nothing is drawn.
  void next_row() {
    if (row_ < grid_.max_rows()) ++row_;
  }

  const std::uint8_t* csi(const std::uint8_t* p, const std::uint8_t* end);
  const std::uint8_t* escape(const std::uint8_t* p, const std::uint8_t* end);
  const std::uint8_t* osc(const std::uint8_t* p, const std::uint8_t* end);
  const std::uint8_t* linux_palette(const std::uint8_t* p, const std::uint8_t* end);
  void osc_command(Span text);
  const std::uint8_t* pcboard_code(const std::uint8_t* p, const std::uint8_t* end);
  void dispatch(std::uint8_t final_byte, std::uint8_t marker, bool intermediate);
  void sgr();
  void erase_display(int mode);
  void erase_line(int mode);
  void reset_attributes() {
    fg_ = Colour{false, 7, {}};
    bg_ = Colour{false, 0, {}};
    bold_ = blink_ = invert_ = false;
    update_pen();
  }
  void update_pen();
  int param(int i, int fallback) const {
    return i < count_ && params_[i] != missing ? params_[i] : fallback;
  }
  // A count (moves): missing or 0 means 1.
  int count_param(int i) const { return std::max(1, param(i, 1)); }

  Grid& grid_;
  int row_ = 0, col_ = 0;
  int saved_row_ = 0, saved_col_ = 0;
  bool wrap_ = true;
  bool ice_;
  bool ice_fixed_;
  bool pcboard_;
  bool utf8_;
  // xterm's rule: a glyph in the last column leaves the cursor there, the wrap pending.
  bool deferred_wrap_;
  bool wrap_pending_ = false;
  bool ice_seen_ = ice_;

  Colour fg_, bg_;
  bool bold_ = false, blink_ = false, invert_ = false;
  Cell pen_;
  // What OSC 4 and ESC ] P may change as the art goes on; cells already drawn keep their colours.
  std::array<Rgb, palette_entries> palette_ = default_palette();

  static std::array<Rgb, palette_entries> default_palette() {
    std::array<Rgb, palette_entries> palette;
    for (int i = 0; i < palette_entries; ++i) palette[i] = i < 16 ? vga_palette()[i] : xterm_colour(i);
    return palette;
  }


  int params_[max_parameters] = {};
  int count_ = 0;
};

void AnsiReader::update_pen() {
  const auto& palette = palette_;
  Rgb fg = fg_.is_rgb ? fg_.rgb : palette[bold_ && fg_.index < 8 ? fg_.index + 8 : fg_.index];
  Rgb bg;
  bool blinking = false;
  if (bg_.is_rgb || bg_.index >= 16) {
    // Colours beyond the 16 have no bright twin: blink only blinks them.
    bg = bg_.is_rgb ? bg_.rgb : palette[bg_.index];
    blinking = blink_ && !ice_;
  } else {
    int index = bg_.index;
    if (blink_ && index < 8) {
      if (ice_) index += 8;
      else blinking = true;
    }
    bg = palette[index];
  }
  if (invert_) std::swap(fg, bg);
  pen_.fg = fg;
  pen_.bg = bg;
  pen_.blink = blinking;
}

void AnsiReader::run(const std::uint8_t* p, const std::uint8_t* end) {
  while (p < end) {
    const std::uint8_t c = *p++;
    if (c >= 0x80 && utf8_) {
      p = put_utf8(p, end);
      continue;
    }
    if (c >= 0x20) {
      if (c == '@' && pcboard_) {
        p = pcboard_code(p, end);
        continue;
      }
      put(c);
      continue;
    }
    switch (c) {
      case lf:
        wrap_pending_ = false;
        col_ = 0;
        next_row();
        break;
      case cr:
        wrap_pending_ = false;
        col_ = 0;
        break;
      case tab:
        wrap_pending_ = false;
        col_ = std::min((col_ / tab_stop_columns + 1) * tab_stop_columns, grid_.width() - 1);
        break;
      case sub:
        return;
      case esc:
        p = escape(p, end);
        break;
      default:
        put(c);
    }
  }
}

// What follows an ESC: a CSI sequence; a control string (DCS ESC P, OSC ESC ], APC ESC _, PM ESC ^,
// SOS ESC X), never drawn; a lone ST (ESC \), consumed. Any other ESC is dropped and the byte
// after it read as usual. The 8-bit forms of these (0x80-0x9F) stay CP437 glyphs.
const std::uint8_t* AnsiReader::escape(const std::uint8_t* p, const std::uint8_t* end) {
  if (p == end) return p;
  switch (*p) {
    case '[': return csi(p + 1, end);
    case ']': return osc(p + 1, end);
    case 'P':
    case '_':
    case '^':
    case 'X': return find_string_end(p + 1, end, false).next;
    case '\\': return p + 1;
    default: return p;
  }
}

// OSC: the Linux console's ESC ] P and ESC ] R, else a string up to ST or BEL, acted on when it is
// terminated (xterm's palette colours 4 and 104; titles, hyperlinks and the rest only skipped).
const std::uint8_t* AnsiReader::osc(const std::uint8_t* p, const std::uint8_t* end) {
  if (p < end && *p == 'P') return linux_palette(p + 1, end);
  if (p < end && *p == 'R') {
    // The Linux console's palette reset.
    palette_ = default_palette();
    update_pen();
    return p + 1;
  }
  const StringEnd string = find_string_end(p, end, true);
  if (string.terminated) osc_command(string.text);
  return string.next;
}

// ESC ] P n rrggbb: palette entry n (a hex digit, the console's colours in ANSI order) set to 24
// bits, with no terminator. A byte that is no hex digit ends it unperformed and is read as text;
// the end of the art drops it.
const std::uint8_t* AnsiReader::linux_palette(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr int digits = 7;
  int value[digits];
  for (int i = 0; i < digits; ++i, ++p) {
    if (p == end) return p;
    value[i] = hex_digit(*p);
    if (value[i] < 0) return p;
  }
  palette_[entry_of_ansi(value[0])] = Rgb{static_cast<std::uint8_t>(value[1] * 16 + value[2]),
                                         static_cast<std::uint8_t>(value[3] * 16 + value[4]),
                                         static_cast<std::uint8_t>(value[5] * 16 + value[6])};
  update_pen();
  return p;
}

// A terminated OSC string: "4;n;colour" pairs (as many as it holds) set palette entries, "104"
// with numbers resets those entries and without them all; a pair or number it cannot read is
// passed over.
void AnsiReader::osc_command(Span text) {
  constexpr int set_colours = 4, reset_colours = 104;
  const int command = parse_number(next_field(text), reset_colours);
  if (command == set_colours) {
    while (text.begin < text.end) {
      const int n = parse_number(next_field(text), palette_entries - 1);
      Rgb rgb;
      if (parse_colour(next_field(text), rgb) && n >= 0) palette_[entry_of_ansi(n)] = rgb;
    }
  } else if (command == reset_colours) {
    const std::array<Rgb, palette_entries> defaults = default_palette();
    if (text.begin == text.end) palette_ = defaults;
    while (text.begin < text.end) {
      const int n = parse_number(next_field(text), palette_entries - 1);
      if (n >= 0) palette_[entry_of_ansi(n)] = defaults[entry_of_ansi(n)];
    }
  }
  update_pen();
}

// Reads a CSI sequence's parameters up to its final byte and acts on it. A byte that cannot be
// inside a sequence (a control byte, or one past 0x7E) ends it unperformed and is read as text.
const std::uint8_t* AnsiReader::csi(const std::uint8_t* p, const std::uint8_t* end) {
  count_ = 0;
  int value = missing;
  bool any = false;
  std::uint8_t marker = 0;
  bool intermediate = false;
  while (p < end) {
    const std::uint8_t b = *p;
    if (b >= '0' && b <= '9') {
      const int digit = b - '0';
      value = value == missing ? digit : std::min(value * 10 + digit, max_parameter_value);
      any = true;
    } else if (b == ';' || b == ':') {
      if (count_ < max_parameters) params_[count_++] = value;
      value = missing;
      any = true;
    } else if (b >= 0x3C && b <= 0x3F) {
      marker = b;
    } else if (b >= 0x20 && b <= 0x2F) {
      intermediate = true;
    } else if (b >= 0x40 && b <= 0x7E) {
      if (any && count_ < max_parameters) params_[count_++] = value;
      dispatch(b, marker, intermediate);
      return p + 1;
    } else {
      return p;
    }
    ++p;
  }
  return p;  // cut off by the end of the art
}

void AnsiReader::dispatch(std::uint8_t final_byte, std::uint8_t marker, bool intermediate) {
  if (intermediate) return;
  const int width = grid_.width();
  if (marker != 0) {
    if (marker == '?' && (final_byte == 'h' || final_byte == 'l')) {
      const bool on = final_byte == 'h';
      for (int i = 0; i < count_; ++i) {
        if (params_[i] == 7) wrap_ = on;
        if (params_[i] == 33 && !ice_fixed_) {
          ice_ = on;
          ice_seen_ = ice_seen_ || on;
          update_pen();
        }
      }
    }
    return;
  }
  // A cursor move or an erase cancels a pending wrap; colours and a saved position keep it.
  if (std::strchr("ABCDHfuJK", final_byte) != nullptr) wrap_pending_ = false;
  switch (final_byte) {
    case 'm': sgr(); break;
    case 'A': row_ = std::max(0, row_ - count_param(0)); break;
    case 'B': row_ = static_cast<int>(std::min<long>(static_cast<long>(row_) + count_param(0), grid_.max_rows())); break;
    case 'C': col_ = std::min(width - 1, col_ + count_param(0)); break;
    case 'D': col_ = std::max(0, col_ - count_param(0)); break;
    case 'H':
    case 'f':
      row_ = std::min(count_param(0) - 1, grid_.max_rows());
      col_ = std::min(count_param(1) - 1, width - 1);
      break;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      break;
    case 'u':
      row_ = saved_row_;
      col_ = saved_col_;
      break;
    case 'J': erase_display(param(0, 0)); break;
    case 'K': erase_line(param(0, 0)); break;
    case 't':
      // PabloDraw's 24-bit colour: 0 the background, 1 the foreground, then red, green, blue.
      if (count_ == 4 && (params_[0] == 0 || params_[0] == 1)) {
        const Rgb rgb{static_cast<std::uint8_t>(std::min(param(1, 0), 255)),
                      static_cast<std::uint8_t>(std::min(param(2, 0), 255)),
                      static_cast<std::uint8_t>(std::min(param(3, 0), 255))};
        (params_[0] == 1 ? fg_ : bg_) = Colour{true, 0, rgb};
        update_pen();
      }
      break;
    default:
      break;  // a sequence nobody draws with: consumed, the text after it kept
  }
}

void AnsiReader::sgr() {
  if (count_ == 0) {
    reset_attributes();
    return;
  }
  for (int i = 0; i < count_; ++i) {
    const int v = params_[i] == missing ? 0 : params_[i];
    if (v == 0) {
      reset_attributes();
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 5 || v == 6) {
      blink_ = true;
    } else if (v == 7) {
      invert_ = true;
    } else if (v == 22) {
      bold_ = false;
    } else if (v == 25) {
      blink_ = false;
    } else if (v == 27) {
      invert_ = false;
    } else if (v >= 30 && v <= 37) {
      fg_ = Colour{false, static_cast<std::uint8_t>(vga_of_ansi[v - 30]), {}};
    } else if (v == 39) {
      fg_ = Colour{false, 7, {}};
    } else if (v >= 40 && v <= 47) {
      bg_ = Colour{false, static_cast<std::uint8_t>(vga_of_ansi[v - 40]), {}};
    } else if (v == 49) {
      bg_ = Colour{false, 0, {}};
    } else if (v >= 90 && v <= 97) {
      fg_ = Colour{false, static_cast<std::uint8_t>(vga_of_ansi[v - 90] + 8), {}};
    } else if (v >= 100 && v <= 107) {
      bg_ = Colour{false, static_cast<std::uint8_t>(vga_of_ansi[v - 100] + 8), {}};
    } else if (v == 38 || v == 48) {
      Colour& target = v == 38 ? fg_ : bg_;
      const int kind = param(i + 1, missing);
      if (kind == 5 && i + 2 < count_) {
        const int n = std::min(param(i + 2, 0), 255);
        // The first 16 are the VGA colours, which bold brightens as it does 30-37.
        target = Colour{false, static_cast<std::uint8_t>(entry_of_ansi(n)), {}};
        i += 2;
      } else if (kind == 2 && i + 4 < count_) {
        target = Colour{true, 0,
                        Rgb{static_cast<std::uint8_t>(std::min(param(i + 2, 0), 255)),
                            static_cast<std::uint8_t>(std::min(param(i + 3, 0), 255)),
                            static_cast<std::uint8_t>(std::min(param(i + 4, 0), 255))}};
        i += 4;
      } else {
        break;  // a colour cut short: the rest of the list is its broken arguments
      }
    }
  }
  update_pen();
}

void AnsiReader::erase_display(int mode) {
  wrap_pending_ = false;
  if (mode == 2) {
    // A clear: what came before is gone; an ANSImation leaves its last frame.
    grid_.keep_rows(0);
    row_ = col_ = 0;
  } else if (mode == 0) {
    erase_line(0);
    grid_.keep_rows(col_ == 0 ? row_ : row_ + 1);
  } else if (mode == 1) {
    for (int y = 0; y < std::min(row_, grid_.rows()); ++y)
      for (int x = 0; x < grid_.width(); ++x) *grid_.cell(x, y) = Cell{};
    erase_line(1);
  }
}

void AnsiReader::erase_line(int mode) {
  if (row_ >= grid_.rows()) return;  // nothing drawn there yet
  int from = 0, to = grid_.width();
  if (mode == 0) from = col_;
  else if (mode == 1) to = col_ + 1;
  for (int x = from; x < to; ++x) *grid_.cell(x, row_) = Cell{};
}

// PCBoard's codes after an '@': "X" and two hex digits (background, foreground) set the colours,
// "CLS@" clears; anything else leaves the '@' as a glyph.
const std::uint8_t* AnsiReader::pcboard_code(const std::uint8_t* p, const std::uint8_t* end) {
  const auto hex = hex_digit;
  if (end - p >= 3 && (p[0] == 'X' || p[0] == 'x') && hex(p[1]) >= 0 && hex(p[2]) >= 0) {
    fg_ = Colour{false, static_cast<std::uint8_t>(hex(p[2])), {}};
    bg_ = Colour{false, static_cast<std::uint8_t>(hex(p[1])), {}};
    bold_ = blink_ = invert_ = false;
    update_pen();
    return p + 3;
  }
  if (end - p >= 4 && p[0] == 'C' && p[1] == 'L' && p[2] == 'S' && p[3] == '@') {
    erase_display(2);
    return p + 4;
  }
  put('@');
  return p;
}

}  // namespace

ParseResult parse_ansi(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options,
                       bool pcboard) {
  const int width = ansi_width(sauce, options);
  if (Status fits = check_width(width, options.limits); !fits) return failed(fits.reason());

  ParseResult result;
  Canvas& canvas = result.canvas;
  canvas.width = width;
  canvas.ice = resolve_ice(options.ice, pcboard || sauce.ice());
  canvas.cell_width = sauce.cell_width();

  // Room for about as many cells as bytes, so that most art grows without copying.
  constexpr std::size_t screen_rows = 25;
  canvas.cells.reserve(std::min(options.limits.max_cells, size + static_cast<std::size_t>(width) * screen_rows));
  Grid grid(canvas.cells, width, max_rows_for(width, options.limits));
  // PCBoard is DOS text always; ANSI may be UTF-8 unless SAUCE names a DOS font or type.
  const TextKind kind = look_at_text(data, size, !pcboard && !sauce_says_code_page(sauce));
  const bool deferred_wrap = options.wrap == Wrap::terminal ||
                             (options.wrap == Wrap::automatic && !pcboard && (kind.utf8 || kind.xterm_colours));
  AnsiReader reader(grid, canvas.ice, options.ice != Ice::automatic, pcboard, kind.utf8, deferred_wrap);
  reader.run(data + kind.skipped, data + size);

  canvas.ice = reader.ice_seen();
  canvas.height = grid.rows();
  if (canvas.height == 0) return failed(Why::empty, "no glyph in the art");
  if (grid.dropped())
    result.cut = failure(Why::row_limit, "cut at " + std::to_string(grid.max_rows()) + " rows");
  return result;
}

}  // namespace consoleart::scene::detail
