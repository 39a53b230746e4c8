// The scene's colours: the VGA palette, xterm's 256 colours, and the DOS attribute table.
#include <algorithm>

#include "internal.hpp"

namespace consoleart::scene {

const std::array<Rgb, 16>& vga_palette() {
  static const std::array<Rgb, 16> palette = {{
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  }};
  return palette;
}

Rgb xterm_colour(int index) {
  static constexpr std::uint8_t cube_level[6] = {0, 95, 135, 175, 215, 255};
  index = std::clamp(index, 0, 255);
  if (index < 16) return vga_palette()[detail::vga_of_ansi[index & 7] | (index & 8)];
  if (index < 232) {
    const int i = index - 16;
    return Rgb{cube_level[i / 36], cube_level[(i / 6) % 6], cube_level[i % 6]};
  }
  const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return Rgb{grey, grey, grey};
}

namespace detail {

std::array<Cell, 256> attribute_table(const std::array<Rgb, 16>& palette, bool ice, bool bank_bit) {
  std::array<Cell, 256> table{};
  for (int a = 0; a < 256; ++a) {
    Cell& c = table[a];
    const int fg = a & 0x0F;
    const int bg = a >> 4;
    c.glyph = bank_bit && (fg & 8) ? 256 : 0;
    c.fg = palette[bank_bit ? fg & 7 : fg];
    c.bg = palette[ice ? bg : bg & 7];
    c.blink = !ice && bg >= 8;
  }
  return table;
}

}  // namespace detail
}  // namespace consoleart::scene
