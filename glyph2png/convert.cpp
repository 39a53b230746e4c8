// Drawing a console with libtcod's tileset renderer, a band of cells at a time, and writing it through libpng.
#include "convert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>
#include <SDL.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <libtcod/tileset_render.h>

#include "builtin_font.hpp"

namespace glyph2png {
namespace {

constexpr int cell = builtin_font::cell_pixels;

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// One row of cells of the picture at a time, drawn opaque: the loaders leave every background
// with alpha 0, and the formats hold no alpha.
class BandRenderer {
 public:
  BandRenderer(const TCOD_Tileset& tileset, const TCODConsole& picture, int scale)
      : tileset_(tileset), picture_(*picture.get_data()), scale_(scale), band_(picture_.w, 1) {}

  int width() const { return picture_.w * cell * scale_; }
  int height() const { return picture_.h * cell * scale_; }

  // Hands every pixel row of the picture, top to bottom, to take_row as RGB bytes, each pixel
  // scale times, drawing a band of cells at a time; stops at the first row take_row refuses.
  // False when a row was refused or the renderer failed, with libtcod's error text in error.
  template <class TakeRow>
  bool each_row(TakeRow take_row, std::string& error) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width()) * 3);
    for (int y = 0; y < picture_.h; ++y) {
      if (!draw(y, error)) return false;
      for (int r = 0; r < cell * scale_; ++r) {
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

  // Pixel row r (0 to cell * scale - 1) of the band drawn last, as RGB, each pixel scale times.
  void row(int r, std::uint8_t* rgb) const {
    const auto* source = static_cast<const std::uint8_t*>(surface_->pixels) + (r / scale_) * surface_->pitch;
    for (int x = 0; x < picture_.w * cell; ++x, source += 4) {  // RGBA32: red first in memory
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

// libpng reports errors by longjmp; each call that can fail sits alone behind its own setjmp, with
// nothing in scope that has a destructor.
class PngFile {
 public:
  explicit PngFile(std::FILE* file) : file_(file) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngFile() { png_destroy_write_struct(&png_, &info_); }
  PngFile(const PngFile&) = delete;
  PngFile& operator=(const PngFile&) = delete;

  const std::string& error() const { return error_; }

  bool start(int width, int height, bool with_alpha) {
    if (png_ == nullptr || info_ == nullptr) return fail("libpng could not start");
    if (setjmp(png_jmpbuf(png_))) return false;
    png_init_io(png_, file_);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_, info_);
    return true;
  }
  bool write_row(const std::uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_write_row(png_, rgb);
    return true;
  }
  bool finish() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_write_end(png_, nullptr);
    return true;
  }

 private:
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }
  static void on_error(png_structp png, png_const_charp message) {
    static_cast<PngFile*>(png_get_error_ptr(png))->error_ = message;
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}

  std::FILE* file_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::string error_;
};

// The name of the file being written, for the signal handler; empty when there is none.
char partial_path[PATH_MAX];

void remove_partial_and_end(int signal_number) {
  if (partial_path[0] != '\0') unlink(partial_path);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// A file of a new, unique name beside path, for writing; the name is kept for the signal handler.
std::FILE* create_partial(const std::string& path, std::string& error) {
  const std::string pattern = path + ".partial-XXXXXX";
  if (pattern.size() >= sizeof partial_path) {
    error = std::strerror(ENAMETOOLONG);
    return nullptr;
  }
  char name[PATH_MAX];
  std::memcpy(name, pattern.c_str(), pattern.size() + 1);
  // Signals wait while the name is made and recorded, so that none leaves the file behind.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const int fd = mkstemp(name);
  if (fd >= 0) std::memcpy(partial_path, name, sizeof name);
  const int saved_errno = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    error = std::strerror(saved_errno);
    return nullptr;
  }
  // mkstemp makes the file for its owner only; a PNG gets the permissions any new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    close(fd);
  }
  return file;
}

void forget_partial() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  partial_path[0] = '\0';
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

std::string pixels_text(std::int64_t columns, std::int64_t rows, int scale) {
  return std::to_string(columns * cell * scale) + " x " + std::to_string(rows * cell * scale);
}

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

std::string write_png(const TCOD_Tileset& tileset, const TCODConsole& picture, int scale, const std::string& path,
                      const std::vector<std::uint8_t>& transparent_cells) {
  std::string error;
  std::FILE* file = create_partial(path, error);
  if (file == nullptr) return "cannot write " + path + ": " + error;
  const std::string partial = partial_path;
  bool written = false;
  {
    BandRenderer bands(tileset, picture, scale);
    PngFile png(file);
    const bool with_alpha = !transparent_cells.empty();
    // RGBA rows: each pixel's alpha from its cell, 0 where the cell is transparent.
    std::vector<std::uint8_t> rgba(with_alpha ? static_cast<std::size_t>(bands.width()) * 4 : 0);
    const int columns = picture.getWidth();
    int row = 0;
    const auto take_row = [&](const std::uint8_t* rgb) {
      if (!with_alpha) return png.write_row(rgb);
      const std::uint8_t* cell_flags = transparent_cells.data() + static_cast<std::size_t>(row++ / (cell * scale)) * columns;
      for (int x = 0; x < bands.width(); ++x) {
        std::copy(rgb + 3 * x, rgb + 3 * x + 3, rgba.data() + 4 * x);
        rgba[4 * static_cast<std::size_t>(x) + 3] = cell_flags[x / (cell * scale)] != 0 ? 0 : 255;
      }
      return png.write_row(rgba.data());
    };
    written = png.start(bands.width(), bands.height(), with_alpha) && bands.each_row(take_row, error) && png.finish();
    if (!written && error.empty()) error = png.error();
  }
  // A full disk shows itself when the last bytes go out, or only when the file is closed.
  if (std::fflush(file) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (written && std::rename(partial.c_str(), path.c_str()) != 0) {
    written = false;
    error = std::strerror(errno);
  }
  if (!written) unlink(partial.c_str());
  forget_partial();
  return written ? std::string{} : "cannot write " + path + ": " + error;
}

consoleart::CellLimit png_cells(int scale) {
  return {largest_side_pixels / (cell * scale), largest_side_pixels / (cell * scale)};
}

Outcome convert(const TCOD_Tileset& tileset, const std::string& file, const std::string& output, int scale,
                const Reading& reading) {
  TCODConsole blank(1, 1);
  consoleart::Art art = consoleart::read_art(blank, file, consoleart::choose(file, reading.type), png_cells(scale));
  const consoleart::LoadResult& result = art.result;
  if (result.end == consoleart::LoadEnd::too_large) {
    return {"not converted: a PNG of " + pixels_text(result.width, result.height, scale) + " pixels is more than " +
                std::to_string(largest_side_pixels) + " on a side",
            {}};
  }
  if (result.end != consoleart::LoadEnd::loaded) {
    return {"not loaded: " + consoleart::reason(result, consoleart::default_load_limits), {}};
  }
  const std::vector<std::uint8_t> none;
  return {write_png(tileset, *result.picture, scale, output, reading.transparent ? art.transparent_cells : none),
          art.warning};
}

void remove_partial_output_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_partial_and_end);
}

}  // namespace glyph2png
