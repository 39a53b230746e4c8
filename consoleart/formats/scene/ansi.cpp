// ANSI art and PCBoard text read into cells in one pass over their bytes.
#include <algorithm>

#include "internal.hpp"

namespace consoleart::scene::detail {
namespace {

constexpr std::uint8_t lf = 0x0A, cr = 0x0D, tab = 0x09, sub = 0x1A, esc = 0x1B;
constexpr int tab_stop_columns = 8;
// Parameters past this many are read and ignored; values saturate here (every use clamps).
constexpr int max_parameters = 32;
constexpr int max_parameter_value = 999999;
constexpr int missing = -1;

struct Colour {
  bool is_rgb = false;
  std::uint8_t index = 0;  // VGA attribute order
  Rgb rgb{};
};

// Reads the bytes in one pass: control bytes, CSI sequences (cursor moves, erases, wrapping, SGR
// colours, iCE, PabloDraw's 24-bit colour) and, for PCBoard, its @X colour codes.
class AnsiReader {
 public:
  AnsiReader(Grid& grid, bool ice, bool ice_fixed, bool pcboard)
      : grid_(grid), ice_(ice), ice_fixed_(ice_fixed), pcboard_(pcboard) {
    reset_attributes();
  }

  void run(const std::uint8_t* p, const std::uint8_t* end);
  // Whether iCE colours were on at any point.
  bool ice_seen() const { return ice_seen_; }

 private:
  void put(std::uint16_t glyph) {
    if (Cell* c = grid_.cell(col_, row_)) {
      *c = pen_;
      c->glyph = glyph;
    }
    if (++col_ == grid_.width()) {
      if (wrap_) {
        col_ = 0;
        next_row();
      } else {
        col_ = grid_.width() - 1;
      }
    }
  }
  // Rows past the limit gather on the row just beyond it, where nothing is drawn.
  void next_row() {
    if (row_ < grid_.max_rows()) ++row_;
  }

  const std::uint8_t* csi(const std::uint8_t* p, const std::uint8_t* end);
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
  bool ice_seen_ = ice_;

  Colour fg_, bg_;
  bool bold_ = false, blink_ = false, invert_ = false;
  Cell pen_;

  int params_[max_parameters] = {};
  int count_ = 0;
};

void AnsiReader::update_pen() {
  const auto& palette = vga_palette();
  Rgb fg = fg_.is_rgb ? fg_.rgb : palette[bold_ && fg_.index < 8 ? fg_.index + 8 : fg_.index];
  Rgb bg;
  bool blinking = false;
  if (bg_.is_rgb) {
    bg = bg_.rgb;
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
        col_ = 0;
        next_row();
        break;
      case cr:
        col_ = 0;
        break;
      case tab:
        col_ = std::min((col_ / tab_stop_columns + 1) * tab_stop_columns, grid_.width() - 1);
        break;
      case sub:
        return;
      case esc:
        // An ESC not followed by '[' is dropped; the byte after it is read as usual.
        if (p < end && *p == '[') p = csi(p + 1, end);
        break;
      default:
        put(c);
    }
  }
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
        target = n < 16 ? Colour{false, static_cast<std::uint8_t>(vga_of_ansi[n & 7] | (n & 8)), {}}
                        : Colour{true, 0, xterm_colour(n)};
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
  auto hex = [](std::uint8_t c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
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
  AnsiReader reader(grid, canvas.ice, options.ice != Ice::automatic, pcboard);
  reader.run(data, data + size);

  canvas.ice = reader.ice_seen();
  canvas.height = grid.rows();
  if (canvas.height == 0) return failed(Why::empty, "no glyph in the art");
  if (grid.dropped())
    result.cut = failure(Why::row_limit, "cut at " + std::to_string(grid.max_rows()) + " rows");
  return result;
}

}  // namespace consoleart::scene::detail
