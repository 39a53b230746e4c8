// The format choice, the loaders (REXPaint's layers composited here), and each format's cell count from its header.
#include "art_format.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace consoleart {
namespace {

constexpr std::string_view asc_signature = "ASCII-Paint";
constexpr std::string_view apf_signature = "RIFF";
constexpr std::string_view gzip_signature = "\x1f\x8b";

// REXPaint marks a cell that lets the layer below show through with this background.
constexpr TCOD_ColorRGBA transparent_background{255, 0, 255, 255};

// Bytes of one cell in each format: .asc a code, two colours and two flags; .apf a code and two
// colours; .xp a 32-bit code and two colours.
constexpr std::int64_t asc_cell_bytes = 9;
constexpr std::int64_t apf_cell_bytes = 7;
constexpr std::int64_t xp_cell_bytes = 10;

// More layers than any picture has (REXPaint draws at most 9): refused before anything is made for them.
constexpr int most_xp_layers = 64;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

struct ConsoleDeleter {
  void operator()(TCOD_Console* console) const { TCOD_console_delete(console); }
};
using OwnedConsole = std::unique_ptr<TCOD_Console, ConsoleDeleter>;

bool same_colour(const TCOD_ColorRGBA& a, const TCOD_ColorRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

bool load_xp(TCODConsole& console, const char* path) {
  const int layer_count = TCOD_load_xp(path, 0, nullptr);
  if (layer_count < 0) {
    std::printf("%s\n", TCOD_get_error());
    return false;
  }
  if (layer_count == 0 || layer_count > most_xp_layers) {
    std::printf("the file announces %d layers\n", layer_count);
    return false;
  }
  std::vector<TCOD_Console*> loaded(static_cast<std::size_t>(layer_count), nullptr);
  const int got = TCOD_load_xp(path, layer_count, loaded.data());
  std::vector<OwnedConsole> layers(loaded.begin(), loaded.end());
  if (got < 0) {
    std::printf("%s\n", TCOD_get_error());
    return false;
  }
  for (const OwnedConsole& layer : layers) {
    if (layer == nullptr) {
      std::printf("a layer did not load\n");
      return false;
    }
  }
  const int width = layers.front()->w;
  const int height = layers.front()->h;
  for (const OwnedConsole& layer : layers) {
    if (layer->w != width || layer->h != height) {
      std::printf("its layers differ in size (%d x %d and %d x %d)\n", width, height, layer->w, layer->h);
      return false;
    }
  }
  if (width < 1 || height < 1) {
    // The size is all there is to hand back; the trial load reports it as a picture with no cells.
    TCOD_Console& target = *console.get_data();
    std::swap(target, *layers.front());
    return true;
  }
  // Bottom layer first: each cell that is not transparent covers what is below it.
  OwnedConsole picture{TCOD_console_new(width, height)};
  if (picture == nullptr) {
    std::printf("%s\n", TCOD_get_error());
    return false;
  }
  for (TCOD_ConsoleTile& tile : *picture) tile = TCOD_ConsoleTile{0, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (const OwnedConsole& layer : layers) {
    for (int i = 0; i < layer->elements; ++i) {
      const TCOD_ConsoleTile& cell = layer->tiles[i];
      if (same_colour(cell.bg, transparent_background)) continue;
      picture->tiles[i] = {cell.ch, {cell.fg.r, cell.fg.g, cell.fg.b, 255}, {cell.bg.r, cell.bg.g, cell.bg.b, 255}};
    }
  }
  // The console takes over the composited cells and size; the old ones go with picture.
  std::swap(*console.get_data(), *picture);
  return true;
}

std::int32_t little_endian(const unsigned char* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

std::int64_t cells_of(std::int64_t width, std::int64_t height) { return width > 0 && height > 0 ? width * height : 0; }

// .asc: a line "ASCII-Paint v...", a line "WIDTH HEIGHT", one marker byte, then the cells.
CellCount count_asc(std::string_view bytes) {
  const std::size_t first = bytes.find('\n');
  if (first == std::string_view::npos) return {};
  const std::size_t second = bytes.find('\n', first + 1);
  if (second == std::string_view::npos) return {};
  const std::string size_line{bytes.substr(first + 1, second - first - 1)};
  long long width = 0;
  long long height = 0;
  if (std::sscanf(size_line.c_str(), "%lld %lld", &width, &height) != 2) return {};
  const std::int64_t announced = cells_of(width, height);
  const auto cell_bytes = static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(second) - 2;
  return {true, announced, std::clamp<std::int64_t>(cell_bytes / asc_cell_bytes, 0, announced)};
}

// .apf: RIFF chunks; "imgd" holds a version, the width and the height, and the first "layr" chunk
// a 32-byte header before its cells.
CellCount count_apf(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  constexpr std::size_t riff_header = 12;
  constexpr std::size_t layer_header = 32;
  CellCount count;
  for (std::size_t at = riff_header; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const auto size = static_cast<std::uint32_t>(little_endian(data + at + 4));
    if (id == "imgd" && at + 20 <= bytes.size()) {
      count.known = true;
      count.announced = cells_of(little_endian(data + at + 12), little_endian(data + at + 16));
    } else if (id == "layr" && count.known) {
      const auto cell_bytes = static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(at + 8 + layer_header);
      count.present = std::clamp<std::int64_t>(cell_bytes / apf_cell_bytes, 0, count.announced);
      return count;
    }
    at += 8 + size + (size & 1);
  }
  return count;
}

// .xp: gzip around a version, a layer count, and per layer its width, height and cells. Inflated a
// piece at a time, and never past the cells announced.
CellCount count_xp(std::string_view bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  CellCount count;
  unsigned char header[8];
  std::size_t header_got = 0;
  std::int32_t layers_left = -1;  // until the file's header is read
  std::int64_t cell_bytes_left = 0;
  std::int64_t cells_done = 0;
  unsigned char buffer[1 << 16];
  bool more = true;
  while (more) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    const int result = inflate(&stream, Z_NO_FLUSH);
    more = result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) more = false;
    const unsigned char* at = buffer;
    const unsigned char* end = buffer + (sizeof buffer - stream.avail_out);
    while (at < end) {
      if (cell_bytes_left > 0) {
        const std::int64_t taken = std::min<std::int64_t>(cell_bytes_left, end - at);
        at += taken;
        const std::int64_t before = cells_done / xp_cell_bytes;
        cells_done += taken;
        cell_bytes_left -= taken;
        count.present += cells_done / xp_cell_bytes - before;
        continue;
      }
      header[header_got++] = *at++;
      if (header_got < 8) continue;
      header_got = 0;
      const std::int32_t first = little_endian(header);
      const std::int32_t second = little_endian(header + 4);
      if (layers_left < 0) {  // version, layer count
        layers_left = std::max(second, 0);
        if (layers_left == 0) more = false;
        continue;
      }
      // A layer: its width and height. Every layer of a picture has the first one's size.
      const std::int64_t cells = cells_of(first, second);
      if (!count.known) {
        count.known = true;
        count.announced = cells * std::min(layers_left, most_xp_layers);
      }
      cells_done = 0;
      cell_bytes_left = cells * xp_cell_bytes;
      if (--layers_left < 0 || count.present >= count.announced) more = false;
    }
    if (layers_left == 0 && cell_bytes_left == 0) more = false;
    if (count.known && count.present >= count.announced) more = false;
  }
  inflateEnd(&stream);
  count.present = std::min(count.present, count.announced);
  return count;
}

}  // namespace

Format format_for(std::string_view name) {
  if (name.find(".asc") != std::string_view::npos) return Format::asc;
  if (ends_with(name, ".xp")) return Format::xp;
  return Format::apf;
}

std::optional<Format> format_named(std::string_view word) {
  for (const Format format : {Format::asc, Format::apf, Format::xp}) {
    if (word == name_of(format)) return format;
  }
  return std::nullopt;
}

const char* name_of(Format format) {
  switch (format) {
    case Format::asc: return "asc";
    case Format::apf: return "apf";
    case Format::xp: return "xp";
  }
  return "?";
}

std::optional<Format> format_of_bytes(std::string_view first_bytes) {
  if (first_bytes.substr(0, asc_signature.size()) == asc_signature) return Format::asc;
  if (first_bytes.substr(0, apf_signature.size()) == apf_signature) return Format::apf;
  if (first_bytes.substr(0, gzip_signature.size()) == gzip_signature) return Format::xp;
  return std::nullopt;
}

bool load(TCODConsole& console, const char* path, Format format) {
  switch (format) {
    case Format::asc: return console.loadAsc(path);
    case Format::apf: return console.loadApf(path);
    case Format::xp: return load_xp(console, path);
  }
  return false;
}

bool is_transparent(const TCOD_ConsoleTile& tile) { return tile.bg.a == 0 && tile.fg.a == 0 && tile.ch == 0; }

CellCount count_cells(std::string_view bytes, Format format) {
  switch (format) {
    case Format::asc: return count_asc(bytes);
    case Format::apf: return count_apf(bytes);
    case Format::xp: return count_xp(bytes);
  }
  return {};
}

}  // namespace consoleart
