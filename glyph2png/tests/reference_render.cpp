// The reference picture, a row of cells at a time through libtcod's renderer into an SDL surface.
#include "reference_render.hpp"

#include <SDL.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <libtcod/tileset_render.h>


namespace glyph2png {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// One row of cells of the picture at a time, drawn opaque: the loaders leave every background
// with alpha 0, and the formats hold no alpha.
class BandRenderer {
 public:
  BandRenderer(const TCOD_Tileset& tileset, const TCODConsole& picture, int scale)
      : tileset_(tileset), picture_(*picture.get_data()), scale_(scale), band_(picture_.w, 1) {}

  int width() const { return picture_.w * tileset_.tile_width * scale_; }
  int height() const { return picture_.h * tileset_.tile_height * scale_; }

  // Hands every pixel row of the picture, top to bottom, to take_row as RGB bytes, each pixel
  // scale times, drawing a band of cells at a time; stops at the first row take_row refuses.
  // False when a row was refused or the renderer failed, with libtcod's error text in error.
  template <class TakeRow>
  bool each_row(TakeRow take_row, std::string& error) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width()) * 3);
    for (int y = 0; y < picture_.h; ++y) {
      if (!draw(y, error)) return false;
      for (int r = 0; r < tileset_.tile_height * scale_; ++r) {
        row(r, rgb.data());
        if (!take_row(rgb.data())) return false;
      }
    }
    return true;
  }

 private:
  // Draws cell row y; false with libtcod's error text when the renderer fails.
  bool draw(int y, std::string& error) {
    TCOD_Console& band = *band_.get_data();
    for (int x = 0; x < picture_.w; ++x) {
      TCOD_ConsoleTile tile = picture_.at(x, y);
      tile.fg.a = 255;
      tile.bg.a = 255;
      band.at(x, 0) = tile;
    }
    SDL_Surface* surface = surface_.release();
    const TCOD_Error result = TCOD_tileset_render_to_surface(&tileset_, &band, nullptr, &surface);
    surface_.reset(surface);
    if (result < 0 || surface == nullptr) {
      error = TCOD_get_error();
      return false;
    }
    return true;
  }

  // Pixel row r (0 to tile height x scale - 1) of the band drawn last, as RGB, each pixel scale times.
  void row(int r, std::uint8_t* rgb) const {
    const auto* source = static_cast<const std::uint8_t*>(surface_->pixels) + (r / scale_) * surface_->pitch;
    for (int x = 0; x < picture_.w * tileset_.tile_width; ++x, source += 4) {  // RGBA32: red first in memory
      for (int repeat = 0; repeat < scale_; ++repeat) {
        *rgb++ = source[0];
        *rgb++ = source[1];
        *rgb++ = source[2];
      }
    }
  }

  const TCOD_Tileset& tileset_;
  const TCOD_Console& picture_;
  int scale_;
  TCODConsole band_;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface_;
};

}  // namespace

Pixels render(const TCOD_Tileset& tileset, const TCODConsole& picture, int scale) {
  BandRenderer bands(tileset, picture, scale);
  Pixels pixels{bands.width(), bands.height(), {}};
  pixels.rgb.reserve(static_cast<std::size_t>(pixels.width) * pixels.height * 3);
  std::string error;
  const bool drawn = bands.each_row(
      [&](const std::uint8_t* rgb) {
        pixels.rgb.insert(pixels.rgb.end(), rgb, rgb + static_cast<std::size_t>(pixels.width) * 3);
        return true;
      },
      error);
  if (!drawn) throw std::runtime_error(error);
  return pixels;
}

}  // namespace glyph2png
