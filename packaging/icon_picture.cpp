// icon_picture: draws frost's menu icon as CP437 console art and writes it as an .asc file.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <libtcod.hpp>

namespace {

constexpr int icon_cells = 8;  // 8 x 8 cells of the 8 x 8-pixel font: a 64 x 64 icon at scale 1

// Code page 437 shades, from sparse to solid, as console art draws density.
constexpr int light_shade = 176;  // ░
constexpr int medium_shade = 177; // ▒
constexpr int dark_shade = 178;   // ▓
constexpr int full_block = 219;   // █
constexpr int star = 15;          // ☼, a crystal's seed

constexpr TCOD_ColorRGBA night{0, 0, 40, 255};
constexpr TCOD_ColorRGBA ice{191, 191, 255, 255};  // frost's colour of a frozen cell
constexpr TCOD_ColorRGBA white{255, 255, 255, 255};

// Frost grown from the bottom-left corner: dense near it, thinning outwards, and reaching
// further along six spikes, as the demonstration's branches do.
int glyph_for(float density) {
  if (density > 0.85f) return full_block;
  if (density > 0.6f) return dark_shade;
  if (density > 0.4f) return medium_shade;
  if (density > 0.2f) return light_shade;
  return ' ';
}

void draw(TCODConsole& console) {
  for (int y = 0; y < icon_cells; ++y) {
    for (int x = 0; x < icon_cells; ++x) {
      const float dx = (x + 0.5f) / icon_cells;
      const float dy = (icon_cells - y - 0.5f) / icon_cells;
      const float distance = std::hypot(dx, dy);
      const float angle = std::atan2(dy, dx);
      const float spikes = 0.3f * std::max(0.0f, std::cos(6.0f * angle));
      const float density = std::clamp(1.1f - distance + spikes, 0.0f, 1.0f);
      console.get_data()->at(x, y) = TCOD_ConsoleTile{glyph_for(density), ice, night};
    }
  }
  // A fresh seed out in the dark, where a click would plant the next one.
  console.get_data()->at(icon_cells - 2, 1) = TCOD_ConsoleTile{star, white, night};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: icon_picture OUT.asc\n", stderr);
    return 2;
  }
  TCODConsole console(icon_cells, icon_cells);
  draw(console);
  if (!console.saveAsc(argv[1])) {
    std::fprintf(stderr, "icon_picture: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
