// The format choice, the loaders (REXPaint's layers composited here), and each format's cell count from its header.
#include "art_format.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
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

std::int32_t little_endian(const unsigned char* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

// a x b for counts of at least 0, held at the largest std::int64_t where the product would pass it:
// a forged header may announce more cells than any file holds, never a count that wraps.
std::int64_t saturating_product(std::int64_t a, std::int64_t b) {
  return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b;
}

std::int64_t cells_of(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 ? saturating_product(width, height) : 0;
}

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
  return {true, announced, std::clamp<std::int64_t>(cell_bytes / asc_cell_bytes, 0, announced),
          static_cast<std::int32_t>(std::clamp<long long>(width, INT32_MIN, INT32_MAX)),
          static_cast<std::int32_t>(std::clamp<long long>(height, INT32_MIN, INT32_MAX))};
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
      count.width = little_endian(data + at + 12);
      count.height = little_endian(data + at + 16);
      count.announced = cells_of(count.width, count.height);
    } else if (id == "layr" && count.known) {
      const auto cell_bytes = static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(at + 8 + layer_header);
      count.present = std::clamp<std::int64_t>(cell_bytes / apf_cell_bytes, 0, count.announced);
      return count;
    }
    at += 8 + std::size_t{size} + (size & 1);  // in size_t: a chunk of 2^32 - 8 bytes must not wrap to none
  }
  return count;
}

// What a .xp file's inflated bytes hold: every layer's size as far as the file tells it, and how
// many cells it holds in all. Inflated a piece at a time, and never past the cells announced.
struct XpShape {
  bool layer_count_read = false;
  std::int32_t layer_count = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes;  // of the layers whose header is there
  std::int64_t announced = 0;                                // cells: the layers times the first one's size
  std::int64_t present = 0;                                  // cells the file holds, layer after layer
  bool every_header() const { return layer_count_read && sizes.size() == static_cast<std::size_t>(std::max(layer_count, 0)); }
};

XpShape parse_xp(std::string_view bytes) {
  XpShape shape;
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return shape;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  unsigned char header[8];
  std::size_t header_got = 0;
  std::int64_t cell_bytes_left = 0;
  std::int64_t layer_bytes_done = 0;
  unsigned char buffer[1 << 16];
  bool more = true;
  while (more) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    const int result = inflate(&stream, Z_NO_FLUSH);
    more = result == Z_OK;
    const unsigned char* at = buffer;
    const unsigned char* const end = buffer + (sizeof buffer - stream.avail_out);
    while (at < end && (cell_bytes_left > 0 || !shape.layer_count_read || shape.sizes.size() < static_cast<std::size_t>(shape.layer_count))) {
      if (cell_bytes_left > 0) {
        const std::int64_t taken = std::min<std::int64_t>(cell_bytes_left, end - at);
        at += taken;
        const std::int64_t before = layer_bytes_done / xp_cell_bytes;
        layer_bytes_done += taken;
        cell_bytes_left -= taken;
        shape.present += layer_bytes_done / xp_cell_bytes - before;
        continue;
      }
      header[header_got++] = *at++;
      if (header_got < 8) continue;
      header_got = 0;
      const std::int32_t first = little_endian(header);
      const std::int32_t second = little_endian(header + 4);
      if (!shape.layer_count_read) {  // the version, the layer count
        shape.layer_count_read = true;
        shape.layer_count = second;
        continue;
      }
      shape.sizes.emplace_back(first, second);
      if (shape.sizes.size() == 1) {
        shape.announced = saturating_product(cells_of(first, second), std::clamp(shape.layer_count, 0, most_xp_layers));
      }
      layer_bytes_done = 0;
      cell_bytes_left = saturating_product(cells_of(first, second), xp_cell_bytes);
    }
    if (shape.layer_count_read && shape.sizes.size() >= static_cast<std::size_t>(std::max(shape.layer_count, 0)) &&
        cell_bytes_left == 0) {
      more = false;
    }
    if (shape.sizes.size() > static_cast<std::size_t>(most_xp_layers)) more = false;
  }
  inflateEnd(&stream);
  shape.present = std::min(shape.present, shape.announced);
  return shape;
}

CellCount count_xp(std::string_view bytes) {
  const XpShape shape = parse_xp(bytes);
  if (shape.sizes.empty()) return {};
  return {true, shape.announced, shape.present, shape.sizes.front().first, shape.sizes.front().second};
}

std::string read_file(const char* path) {
  std::string bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// libtcod's complaint without the line that says where in libtcod it arose; words of our own
// when it gives none.
void say_why_not(const char* fallback) {
  const std::string_view error = TCOD_get_error();
  const std::size_t last_line = error.rfind('\n');
  const std::string_view why = last_line == std::string_view::npos ? error : error.substr(last_line + 1);
  if (why.empty()) {
    std::printf("%s\n", fallback);
  } else {
    std::printf("%.*s\n", static_cast<int>(why.size()), why.data());
  }
}

constexpr const char* not_rexpaint = "this is no REXPaint picture that libtcod can read";

bool load_xp(TCODConsole& console, const char* path, int only_layer) {
  const std::string bytes = read_file(path);
  // libtcod reads a header that the file does not hold from memory it never wrote: such a file is
  // refused before libtcod sees it.
  const XpShape shape = parse_xp(bytes);
  if (shape.layer_count_read && shape.layer_count > most_xp_layers) {
    std::printf("the file announces %d layers\n", shape.layer_count);
    return false;
  }
  if (shape.layer_count_read && shape.layer_count >= 1 && !shape.every_header()) {
    std::printf("the file ends before the header of layer %zu of %d\n", shape.sizes.size() + 1, shape.layer_count);
    return false;
  }
  TCOD_clear_error();
  const int layer_count = TCOD_load_xp(path, 0, nullptr);
  if (layer_count < 0) {
    say_why_not(not_rexpaint);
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
    say_why_not(not_rexpaint);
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
  // The cells after the end of the file hold what libtcod's buffers held: they are made
  // transparent. The file holds its cells layer after layer, column by column.
  std::int64_t cells_left = shape.present;
  for (const OwnedConsole& layer : layers) {
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        if (cells_left > 0) {
          --cells_left;
        } else {
          layer->tiles[y * width + x] = {' ', {0, 0, 0, 255}, transparent_background};
        }
      }
    }
  }
  // One layer asked for: it alone is the picture.
  if (only_layer > 0) {
    if (only_layer > layer_count) {
      std::printf("the file has %d layer%s, no layer %d\n", layer_count, layer_count == 1 ? "" : "s", only_layer);
      return false;
    }
    std::swap(layers.front(), layers[static_cast<std::size_t>(only_layer - 1)]);
    layers.resize(1);
  }
  // Bottom layer first: each cell that is not transparent covers what is below it.
  OwnedConsole picture{TCOD_console_new(width, height)};
  if (picture == nullptr) {
    say_why_not("there is no memory for the picture");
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

bool load(TCODConsole& console, const char* path, Format format, int xp_layer) {
  switch (format) {
    case Format::asc: return console.loadAsc(path);
    case Format::apf: return console.loadApf(path);
    case Format::xp: return load_xp(console, path, xp_layer);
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
