// Ascii Paint's .asc and .apf read from their bytes as libtcod 1.18's loaders read them.
#include "ascii_paint.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace consoleart {
namespace {

// The cells of a console libtcod's loaders make anew: every byte zero.
constexpr TCOD_ConsoleTile zero_tile{0, {0, 0, 0, 0}, {0, 0, 0, 0}};

std::shared_ptr<PlainConsole> copy_of(const TCOD_Console& console) {
  auto copy = std::make_shared<PlainConsole>();
  copy->width = console.w;
  copy->height = console.h;
  if (console.w > 0 && console.h > 0) copy->tiles.assign(console.begin(), console.end());
  return copy;
}

// A new console of libtcod's loaders: every byte zero.
std::shared_ptr<PlainConsole> zeros(int width, int height, std::size_t most_cells) {
  if (width > 0 && height > 0 && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > most_cells) {
    throw std::bad_alloc();
  }
  return std::make_shared<PlainConsole>(width, height, zero_tile);
}

// The console a loader draws a picture of that size into: a copy of the one it has when that is
// its size, else a new one of zeros.
std::shared_ptr<PlainConsole> console_for(const PlainConsole& now, int width, int height, std::size_t most_cells) {
  if (now.width == width && now.height == height) return std::make_shared<PlainConsole>(now);
  return zeros(width, height, most_cells);
}

// A cell drawn as the loaders draw one: its code, its foreground opaque, its background's colour
// over the alpha the cell had.
void draw(PlainConsole& console, int x, int y, int code, TCOD_ColorRGB fg, TCOD_ColorRGB bg) {
  TCOD_ConsoleTile& tile = console.tiles[static_cast<std::size_t>(y) * console.width + x];
  tile.ch = code;
  tile.fg = {fg.r, fg.g, fg.b, 255};
  tile.bg = {bg.r, bg.g, bg.b, tile.bg.a};
}

// The bytes read front to back as stdio's fgetc gives them: -1 past the end.
class ByteReader {
 public:
  ByteReader(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  int next() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : -1; }

 private:
  std::string_view bytes_;
  std::size_t at_;
};

std::uint8_t colour_byte(int read) { return static_cast<std::uint8_t>(read); }

}  // namespace

AsciiPaintLoad load_asc(std::string_view bytes, const TCOD_Console& current, std::size_t most_cells) {
  AsciiPaintLoad result;
  if (bytes.empty()) return result;
  // The header as libtcod reads it: glibc's scanf over a stream of the bytes.
  std::FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (stream == nullptr) throw std::bad_alloc();
  float version = 0;
  int width = 0;
  int height = 0;
  const bool header = std::fscanf(stream, "ASCII-Paint v%g", &version) == 1 &&
                      std::fscanf(stream, "%i %i", &width, &height) == 2;
  const long after_header = std::ftell(stream);
  std::fclose(stream);
  if (!header || width <= 0 || height <= 0) return result;
  // The cells start after the next '#'; libtcod looks for one without end.
  const std::size_t mark = bytes.find('#', static_cast<std::size_t>(std::max(after_header, 0L)));
  if (mark == std::string_view::npos) {
    result.refusal = {Why::no_cell_mark, "the file has no '#' before its cells"};
    return result;
  }
  const std::shared_ptr<PlainConsole> console = console_for(*copy_of(current), width, height, most_cells);
  // Version 0.3 added two flag bytes to each cell.
  const bool flags = version >= 0.3f;
  ByteReader reader(bytes, mark + 1);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int code = reader.next();
      const int fr = reader.next(), fg = reader.next(), fb = reader.next();
      const int br = reader.next(), bg = reader.next(), bb = reader.next();
      if (flags) {
        reader.next();
        reader.next();
      }
      draw(*console, x, y, code, {colour_byte(fr), colour_byte(fg), colour_byte(fb)},
           {colour_byte(br), colour_byte(bg), colour_byte(bb)});
    }
  }
  result.loaded = true;
  result.console = console;
  return result;
}

namespace {

constexpr std::size_t apf_cell_bytes = 7;

struct ApfLayer {
  std::string_view data;  // the bytes of its cells the file holds; zeros follow up to size
  std::uint32_t size = 0;
};

// The bytes of an .apf file read as little-endian 32-bit words, and the end of the file.
class ApfReader {
 public:
  explicit ApfReader(std::string_view bytes) : bytes_(bytes) {}
  bool word(std::uint32_t& value) {
    if (bytes_.size() - at_ < 4) {
      at_ = bytes_.size();
      return false;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
    value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    at_ += 4;
    return true;
  }
  bool words(std::size_t count) {
    std::uint32_t ignored = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!word(ignored)) return false;
    }
    return true;
  }
  // Up to size bytes from here; fewer at the end of the file.
  std::string_view take(std::uint32_t size) {
    const std::string_view taken = bytes_.substr(at_, size);
    at_ += taken.size();
    return taken;
  }
  std::size_t at() const { return at_; }
  void seek(std::uint64_t to) { at_ = static_cast<std::size_t>(std::min<std::uint64_t>(to, bytes_.size())); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

constexpr std::uint32_t fourcc(const char (&text)[5]) {
  return std::uint32_t{static_cast<unsigned char>(text[0])} | std::uint32_t{static_cast<unsigned char>(text[1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(text[2])} << 16 | std::uint32_t{static_cast<unsigned char>(text[3])} << 24;
}

const std::string newer_version = "Error: It looks like this file was made with a newer version of Ascii-Paint";

}  // namespace

AsciiPaintLoad load_apf(std::string_view bytes, const TCOD_Console& current, std::size_t most_cells) {
  AsciiPaintLoad result;
  ApfReader reader(bytes);
  // The console as the chunks leave it, made only once it is needed: current, until an "imgd" of
  // another size replaces it by zeros of that size.
  bool resized = false;
  int width = current.w;
  int height = current.h;
  const auto console_now = [&]() -> std::shared_ptr<PlainConsole> {
    if (!resized) return nullptr;
    return zeros(width, height, most_cells);
  };
  const auto chunk_cut = [&] {
    result.refusal = {Why::chunk_cut, "the file ends inside the header of a chunk"};
    return result;
  };
  const auto gives_up = [&](const std::string& said) {
    result.said = said;
    result.console = console_now();
    return result;
  };
  std::uint32_t word = 0;
  if (!reader.word(word) || word != fourcc("RIFF")) return gives_up("Error: File doesn't have a RIFF header");
  if (!reader.word(word)) return gives_up("Error: No RIFF size field!");
  std::vector<ApfLayer> layers;
  if (reader.word(word) && word == fourcc("apf ")) {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    while (reader.word(id)) {
      const bool known = id == fourcc("sett") || id == fourcc("imgd") || id == fourcc("layr");
      if (!reader.word(size)) {
        // Past the end an unknown chunk is skipped to the end of the file; a known one libtcod
        // reads on with a size the file does not hold (it crashes, or complains of the next field).
        if (!known) break;
        return chunk_cut();
      }
      // Nor does libtcod check that the version is there: it compares what its variable held.
      std::uint32_t version = 0;
      if (known && !reader.word(version)) return chunk_cut();
      if (id == fourcc("sett")) {
        if (version != 1) return gives_up(newer_version);
        if (!reader.words(3)) return gives_up("Error: Can't read settings.");
      } else if (id == fourcc("imgd")) {
        std::uint32_t image_width = 0;
        std::uint32_t image_height = 0;
        if (version != 1) return gives_up(newer_version);
        if (!reader.word(image_width) || !reader.word(image_height) || !reader.words(2)) {
          return gives_up("Error: Can't read image details.");
        }
        // No cells: the loader gives up, leaving the console as the chunks before left it.
        if (image_width == 0 || image_height == 0) {
          result.console = console_now();
          return result;
        }
        const auto new_width = static_cast<std::int32_t>(image_width);
        const auto new_height = static_cast<std::int32_t>(image_height);
        if (new_width != width || new_height != height) resized = true;
        width = new_width;
        height = new_height;
      } else if (id == fourcc("layr")) {
        // Version 0 is neither of the two libtcod reads nor, to its check, a newer one: it crashes.
        if (version == 0) {
          result.refusal = {Why::layer_version, "a layer of version 0"};
          return result;
        }
        if (version != 1 && version != 2) return gives_up(newer_version);
        // Version 1: name, mode, index, data size; version 2 adds the two alphas and visibility.
        ApfLayer layer;
        if (!reader.words(version == 1 ? 3 : 6) || !reader.word(layer.size)) {
          return gives_up("Error: Can't read layer header.");
        }
        if (layer.size > largest_apf_layer_bytes) {
          result.refusal = {Why::layer_too_large, "a layer announces " + std::to_string(layer.size) +
                                                      " bytes of cells, more than a loader may allocate"};
          return result;
        }
        layer.data = reader.take(layer.size);
        layers.push_back(layer);
      } else {
        // A chunk of another kind is skipped by its size; the known ones are read field by
        // field, whatever size they give.
        reader.seek(std::uint64_t{reader.at()} + size);
      }
    }
  }
  if (layers.empty()) {
    result.refusal = {Why::no_layer, "the file holds no layer"};
    return result;
  }
  const std::uint64_t needed = width > 0 && height > 0 ? std::uint64_t(width) * std::uint64_t(height) * apf_cell_bytes : 0;
  for (const ApfLayer& layer : layers) {
    if (layer.size < needed) {
      result.refusal = {Why::layer_too_short, "a layer holds " + std::to_string(layer.size) + " bytes of cells, where its " +
                                                   std::to_string(width) + " x " + std::to_string(height) +
                                                   " cells need " + std::to_string(needed)};
      return result;
    }
  }
  const std::shared_ptr<PlainConsole> console = resized ? console_now() : copy_of(current);
  for (const ApfLayer& layer : layers) {
    result.beyond_end = result.beyond_end || layer.data.size() < needed;
    std::size_t at = 0;
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y, at += apf_cell_bytes) {
        unsigned char cell[apf_cell_bytes] = {};
        if (at < layer.data.size()) std::memcpy(cell, layer.data.data() + at, std::min(apf_cell_bytes, layer.data.size() - at));
        draw(*console, x, y, cell[0], {cell[1], cell[2], cell[3]}, {cell[4], cell[5], cell[6]});
      }
    }
  }
  result.loaded = true;
  result.console = console;
  return result;
}

}  // namespace consoleart
