// The format choice by name and by content, the loaders over a file's bytes (libtcod's, ours and the scene parsers), REXPaint's parser and compositing, and each format's cell count from its header.
#include "art_format.hpp"

#include "ascii_paint.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace consoleart {
namespace {

constexpr std::string_view asc_signature = "ASCII-Paint";
constexpr std::string_view apf_signature = "RIFF";
constexpr std::string_view gzip_signature = "\x1f\x8b";

// Bytes of one cell in each format: .asc a code, two colours and two flags; .apf a code and two
// colours; .xp a 32-bit code and two colours.
constexpr std::int64_t asc_cell_bytes = 9;
constexpr std::int64_t apf_cell_bytes = 7;
constexpr std::size_t xp_cell_bytes = 10;

// Of what a gzip stream holds after the announced layers, at most this much is inflated, to find
// damage (libtcod's zlib refuses a stream whose check fails); the rest is not looked at.
constexpr std::size_t xp_trailing_bytes_checked = std::size_t{1} << 20;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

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

// The bytes inside a .xp file, read front to back: a gzip stream inflated a piece at a time (as
// zlib's gzread does: members one after the other, anything after them that is no gzip member
// ignored), or plain bytes as they are.
class XpStream {
 public:
  explicit XpStream(std::string_view bytes)
      : compressed_(bytes.substr(0, gzip_signature.size()) == gzip_signature), plain_(bytes) {
    if (!compressed_) return;
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw std::bad_alloc();
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT_MAX));
  }
  ~XpStream() {
    if (compressed_) inflateEnd(&stream_);
  }
  XpStream(const XpStream&) = delete;
  XpStream& operator=(const XpStream&) = delete;

  bool compressed() const { return compressed_; }
  const Reason& damage() const { return damage_; }

  // Reads up to size bytes; fewer only at the end of the data (or of what inflates).
  std::size_t read(unsigned char* into, std::size_t size) {
    if (!compressed_) {
      const std::size_t got = std::min(size, plain_.size());
      std::memcpy(into, plain_.data(), got);
      plain_.remove_prefix(got);
      return got;
    }
    stream_.next_out = into;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0 && !ended_) {
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_OK) continue;
      if (result == Z_STREAM_END) {
        // Another member follows, or the stream is done.
        const std::string_view rest{reinterpret_cast<const char*>(stream_.next_in), stream_.avail_in};
        if (rest.substr(0, gzip_signature.size()) == gzip_signature && inflateReset(&stream_) == Z_OK) continue;
        ended_ = true;
      } else if (result == Z_BUF_ERROR) {
        ended_ = true;  // the input ends in the middle of the stream: a file cut short
      } else if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else {
        ended_ = true;
        damage_ = {Why::damaged_stream, std::string{"the gzip stream is damaged ("} +
                                            (stream_.msg != nullptr ? stream_.msg : "no detail") + ")"};
      }
    }
    return size - stream_.avail_out;
  }

  // Inflates and drops up to size more bytes, so that damage there is found.
  void skip(std::size_t size) {
    unsigned char buffer[1 << 14];
    while (size > 0 && compressed_ && !ended_) size -= read(buffer, std::min(size, sizeof buffer));
  }

 private:
  bool compressed_;
  std::string_view plain_;
  z_stream stream_{};
  bool ended_ = false;
  Reason damage_;
};

std::string size_text(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// A layer's cells, read a block at a time until the layer is whole or the bytes end.
void read_cells(XpStream& stream, XpLayer& layer) {
  const std::int64_t wanted = layer.announced();
  unsigned char block[xp_cell_bytes * 4096];
  while (static_cast<std::int64_t>(layer.cells.size()) < wanted) {
    const std::int64_t left = wanted - static_cast<std::int64_t>(layer.cells.size());
    const std::size_t cells = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof block / xp_cell_bytes));
    const std::size_t got = stream.read(block, cells * xp_cell_bytes) / xp_cell_bytes;
    for (std::size_t i = 0; i < got; ++i) {
      const unsigned char* at = block + i * xp_cell_bytes;
      layer.cells.push_back({static_cast<std::uint32_t>(little_endian(at)), {at[4], at[5], at[6]}, {at[7], at[8], at[9]}});
    }
    if (got < cells) return;
  }
}

// A console of that size, or null when there is no memory for it. libtcod 1.18's TCOD_console_new
// does not survive a failed allocation, so the memory is asked for first, and given back at once.
tcod::ConsolePtr new_console(int width, int height) {
  const std::size_t tiles = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (tiles > SIZE_MAX / sizeof(TCOD_ConsoleTile)) return nullptr;
  // volatile: the compiler may not drop an allocation that is only tested and freed.
  void* volatile room = std::malloc(tiles * sizeof(TCOD_ConsoleTile) + (std::size_t{1} << 20));
  if (room == nullptr) return nullptr;
  std::free(room);
  return tcod::ConsolePtr{TCOD_console_new(width, height)};
}

}  // namespace

bool is_transparent(const XpCell& cell) { return cell.bg.r == 255 && cell.bg.g == 0 && cell.bg.b == 255; }

std::int64_t XpLayer::announced() const { return cells_of(width, height); }

const XpCell* XpLayer::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  const std::int64_t index = std::int64_t{x} * height + y;
  return index < static_cast<std::int64_t>(cells.size()) ? &cells[static_cast<std::size_t>(index)] : nullptr;
}

CellCount XpPicture::cells() const {
  if (layers.empty()) return {};
  const XpLayer& first = layers.front();
  CellCount count{true, saturating_product(first.announced(), std::clamp(layer_count, 0, most_xp_layers)), 0,
                  first.width, first.height};
  for (const XpLayer& layer : layers) count.present += static_cast<std::int64_t>(layer.cells.size());
  count.present = std::min(count.present, count.announced);
  return count;
}

XpPicture parse_xp(std::string_view bytes) {
  XpPicture picture;
  XpStream stream(bytes);
  picture.compressed = stream.compressed();
  // The stream's damage, when there is some, is why a header or the cells are missing.
  const auto problem = [&](Why why, std::string text) {
    picture.problem = stream.damage() ? stream.damage() : Reason{why, std::move(text)};
  };
  unsigned char header[8];
  if (stream.read(header, sizeof header) < sizeof header) {
    problem(Why::header_cut, "the file ends inside its header");
    return picture;
  }
  picture.version = little_endian(header);
  picture.layer_count = little_endian(header + 4);
  if (picture.layer_count < 1 || picture.layer_count > most_xp_layers) {
    problem(Why::layer_count, "the file announces " + std::to_string(picture.layer_count) + " layers");
    return picture;
  }
  for (int i = 0; i < picture.layer_count; ++i) {
    if (stream.read(header, sizeof header) < sizeof header) {
      problem(Why::layer_header_cut, "the file ends before the header of layer " + std::to_string(i + 1) + " of " +
                                         std::to_string(picture.layer_count));
      return picture;
    }
    picture.layers.push_back({little_endian(header), little_endian(header + 4), {}});
    read_cells(stream, picture.layers.back());
  }
  const XpLayer& first = picture.layers.front();
  for (const XpLayer& layer : picture.layers) {
    if (layer.width != first.width || layer.height != first.height) {
      picture.problem = {Why::layers_differ, "its layers differ in size (" + size_text(first.width, first.height) +
                                                 " and " + size_text(layer.width, layer.height) + ")"};
      return picture;
    }
  }
  stream.skip(xp_trailing_bytes_checked);
  if (stream.damage()) {
    picture.problem = stream.damage();
  } else if (first.width < 1 || first.height < 1) {
    picture.problem = {Why::no_cells, "the file holds no cells (its header gives " +
                                          size_text(first.width, first.height) + ")"};
  }
  return picture;
}

namespace {

// Bottom layer first: each cell that is there and not transparent covers what is below it.
void composite_into(const XpPicture& picture, TCOD_ConsoleTile* tiles, int width, int height) {
  std::fill(tiles, tiles + static_cast<std::size_t>(width) * height, TCOD_ConsoleTile{0, {0, 0, 0, 0}, {0, 0, 0, 0}});
  for (const XpLayer& layer : picture.layers) {
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        const XpCell* cell = layer.at(x, y);
        if (cell == nullptr || is_transparent(*cell)) continue;
        tiles[y * width + x] = {static_cast<int>(cell->code), {cell->fg.r, cell->fg.g, cell->fg.b, 255},
                                {cell->bg.r, cell->bg.g, cell->bg.b, 255}};
      }
    }
  }
}

}  // namespace

tcod::ConsolePtr composite(const XpPicture& picture) {
  if (picture.problem || picture.layers.empty()) return nullptr;
  const int width = picture.layers.front().width;
  const int height = picture.layers.front().height;
  tcod::ConsolePtr made = new_console(width, height);
  if (made == nullptr) return nullptr;
  composite_into(picture, made->tiles, width, height);
  return made;
}

PlainConsole composite_cells(const XpPicture& picture) {
  if (picture.problem || picture.layers.empty()) return {};
  PlainConsole made(picture.layers.front().width, picture.layers.front().height, TCOD_ConsoleTile{});
  composite_into(picture, made.tiles.data(), made.width, made.height);
  return made;
}

bool is_transparent(const TCOD_ConsoleTile& tile) { return tile.bg.a == 0 && tile.fg.a == 0 && tile.ch == 0; }

bool is_scene(Format format) { return scene_format(format) != scene::Format::unknown; }

scene::Format scene_format(Format format) {
  switch (format) {
    case Format::asc:
    case Format::apf:
    case Format::xp: return scene::Format::unknown;
    case Format::ansi: return scene::Format::ansi;
    case Format::pcboard: return scene::Format::pcboard;
    case Format::bin: return scene::Format::bin;
    case Format::xbin: return scene::Format::xbin;
    case Format::adf: return scene::Format::adf;
    case Format::idf: return scene::Format::idf;
    case Format::tundra: return scene::Format::tundra;
  }
  return scene::Format::unknown;
}

Format format_for(std::string_view name) {
  if (name.find(".asc") != std::string_view::npos) return Format::asc;
  if (ends_with(name, ".xp")) return Format::xp;
  struct Extension {
    std::string_view end;
    Format format;
  };
  static constexpr Extension scene_extensions[] = {
      {".ans", Format::ansi}, {".diz", Format::ansi},    {".nfo", Format::ansi}, {".ice", Format::ansi},
      {".bin", Format::bin},  {".xb", Format::xbin},     {".adf", Format::adf},  {".idf", Format::idf},
      {".pcb", Format::pcboard}, {".tnd", Format::tundra},
  };
  for (const Extension& extension : scene_extensions) {
    if (name.size() < extension.end.size()) continue;
    const std::string_view end = name.substr(name.size() - extension.end.size());
    const bool same = std::equal(end.begin(), end.end(), extension.end.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    if (same) return extension.format;
  }
  return Format::apf;
}

std::optional<Format> format_named(std::string_view word) {
  for (const Format format : every_format) {
    if (word == name_of(format)) return format;
  }
  return std::nullopt;
}

const char* name_of(Format format) {
  switch (format) {
    case Format::asc: return "asc";
    case Format::apf: return "apf";
    case Format::xp: return "xp";
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: return scene::name_of(scene_format(format));
  }
  return "?";
}

std::string format_names() {
  std::string names;
  constexpr std::size_t count = std::size(every_format);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names += name_of(every_format[i]);
  }
  return names;
}

std::optional<Format> format_of_bytes(std::string_view first_bytes) {
  if (first_bytes.substr(0, asc_signature.size()) == asc_signature) return Format::asc;
  if (first_bytes.substr(0, apf_signature.size()) == apf_signature) return Format::apf;
  if (first_bytes.substr(0, gzip_signature.size()) == gzip_signature) return Format::xp;
  if (first_bytes.size() >= signature_bytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(first_bytes.data());
    const std::int32_t layers = little_endian(bytes + 4);
    const std::int32_t width = little_endian(bytes + 8);
    const std::int32_t height = little_endian(bytes + 12);
    if (bytes[2] == 0xff && bytes[3] == 0xff && layers >= 1 && layers <= most_xp_layers && width >= 1 &&
        width <= 0xffff && height >= 1 && height <= 0xffff) {
      return Format::xp;
    }
  }
  return std::nullopt;
}

bool looks_like_text(std::string_view bytes) {
  const std::string_view art = bytes.substr(0, std::min(bytes.find('\x1a'), text_bytes_looked_at));
  if (art.empty()) return false;
  std::size_t controls = 0;
  for (const char c : art) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return false;
    const bool layout = byte == 0x1b || byte == '\r' || byte == '\n' || byte == '\t' || byte == '\f';
    if (byte < 0x20 && !layout) ++controls;
  }
  return controls * 16 <= art.size();
}

namespace {

// ArtWorx: a version byte of 1, 64 palette entries of 6-bit values, a 4096-byte font, then whole
// rows of 80 cells (SAUCE, if any, removed first).
bool looks_like_adf(std::string_view art) {
  constexpr std::size_t palette_bytes = 192;
  constexpr std::size_t header_bytes = 1 + palette_bytes + 4096;
  constexpr std::size_t row_bytes = 80 * 2;
  if (art.size() < header_bytes + row_bytes || (art.size() - header_bytes) % row_bytes != 0) return false;
  if (art[0] != 1) return false;
  return std::all_of(art.begin() + 1, art.begin() + 1 + palette_bytes,
                     [](char v) { return static_cast<unsigned char>(v) < 64; });
}

}  // namespace

ContentFormat format_of_content(std::string_view bytes) {
  if (const std::optional<Format> libtcod = format_of_bytes(bytes.substr(0, signature_bytes))) return {libtcod, true};
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const scene::SauceSplit split = scene::split_sauce(data, bytes.size());
  const std::string_view art = bytes.substr(0, split.art_size);
  if (art.substr(0, 5) == std::string_view{"XBIN\x1a", 5}) return {Format::xbin, true};
  if (art.substr(0, 9) == "\x18TUNDRA24") return {Format::tundra, true};
  if (art.substr(0, 4) == "\x04" "1.4") return {Format::idf, true};
  if (looks_like_adf(art)) return {Format::adf, true};
  const scene::Sauce& sauce = split.sauce;
  if (sauce.present) {
    if (sauce.data_type == 5) return {Format::bin, true};
    if (sauce.data_type == 6) return {Format::xbin, true};
    if (sauce.data_type == 1 && sauce.file_type == 4) return {Format::pcboard, true};
    if (sauce.data_type == 1 && sauce.file_type == 8) return {Format::tundra, true};
    if (sauce.data_type == 1 && sauce.file_type <= 2) return {Format::ansi, true};
  }
  if (!looks_like_text(art)) return {};
  // What sniff adds for text: PCBoard's colour codes, else ANSI.
  const scene::Format text = scene::sniff(data, art.size());
  return {text == scene::Format::pcboard ? Format::pcboard : Format::ansi, false};
}

namespace {

LoadReport load_scene(const LoadInput& input, Format format, const SceneOptions& options) {
  LoadReport report;
  scene::Options parse_options;
  parse_options.format = scene_format(format);
  parse_options.columns = options.columns;
  parse_options.ice = options.ice;
  parse_options.limits = scene_limits;
  if (options.most_cells > 0) parse_options.limits.max_cells = std::min(parse_options.limits.max_cells, options.most_cells);
  scene::ParseResult parsed =
      scene::parse(reinterpret_cast<const std::uint8_t*>(input.bytes.data()), input.bytes.size(), parse_options);
  if (!parsed.ok()) {
    report.reason = parsed.failure;
    return report;
  }
  if (options.bits == 8 || options.bits == 9) parsed.canvas.cell_width = options.bits;
  report.cut = parsed.cut.text;
  report.canvas = std::make_shared<const scene::Canvas>(std::move(parsed.canvas));
  report.loaded = true;
  return report;
}

// A .xp file parsed, and the one layer asked for alone (1 is the bottom) when xp_layer is 1 or more;
// false, with the reason in report, when it gives no picture.
bool read_xp(const LoadInput& input, int xp_layer, LoadReport& report, XpPicture& picture) {
  picture = parse_xp(input.bytes);
  report.cells = picture.cells();
  if (picture.problem) {
    report.reason = picture.problem;
    return false;
  }
  if (xp_layer > 0) {
    const auto count = static_cast<int>(picture.layers.size());
    if (xp_layer > count) {
      report.reason = {Why::no_such_layer, "the file has " + std::to_string(count) + " layer" + (count == 1 ? "" : "s") +
                                               ", no layer " + std::to_string(xp_layer)};
      return false;
    }
    std::swap(picture.layers.front(), picture.layers[static_cast<std::size_t>(xp_layer - 1)]);
    picture.layers.resize(1);
  }
  return true;
}

}  // namespace

bool needs_libtcod(Format format) { return !is_scene(format); }

LoadReport load(TCOD_Console& console, const LoadInput& input, Format format, int xp_layer, const SceneOptions& scene) {
  LoadReport report;
  switch (format) {
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: return load_scene(input, format, scene);
    case Format::asc:
      report.loaded = TCOD_console_load_asc(&console, input.path);
      report.cells = count_asc(input.bytes);
      return report;
    case Format::apf:
      report.loaded = TCOD_console_load_apf(&console, input.path);
      report.cells = count_apf(input.bytes);
      return report;
    case Format::xp: {
      XpPicture picture;
      if (!read_xp(input, xp_layer, report, picture)) return report;
      tcod::ConsolePtr made = composite(picture);
      if (made == nullptr) throw std::bad_alloc();
      // The console takes over the composited cells and size; the old ones go with made.
      std::swap(console, *made);
      report.loaded = true;
      return report;
    }
  }
  return report;
}

LoadReport load_own(const TCOD_Console& current, const LoadInput& input, Format format, int xp_layer,
                    const SceneOptions& scene) {
  LoadReport report;
  const auto from = [&](AsciiPaintLoad loaded, CellCount cells) {
    report.cells = cells;
    report.loaded = loaded.loaded;
    report.plain = std::move(loaded.console);
    if (loaded.refusal) {
      report.reason = std::move(loaded.refusal);
    } else if (!loaded.said.empty()) {
      // What libtcod's loader prints, as the trial load words a loader's complaint.
      report.reason = {Why::complained, "the loader said: " + loaded.said};
    }
    return report;
  };
  switch (format) {
    case Format::asc: return from(load_asc(input.bytes, current), count_asc(input.bytes));
    case Format::apf: return from(load_apf(input.bytes, current), count_apf(input.bytes));
    case Format::xp: {
      XpPicture picture;
      if (!read_xp(input, xp_layer, report, picture)) return report;
      report.plain = std::make_shared<const PlainConsole>(composite_cells(picture));
      report.loaded = true;
      return report;
    }
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: break;
  }
  return load_scene(input, format, scene);
}

LoadReport load(TCOD_Console& console, const char* path, Format format, int xp_layer, const SceneOptions& scene) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return load(console, LoadInput{bytes, path}, format, xp_layer, scene);
}

CellCount count_cells(std::string_view bytes, Format format) {
  switch (format) {
    case Format::asc: return count_asc(bytes);
    case Format::apf: return count_apf(bytes);
    case Format::xp: return parse_xp(bytes).cells();
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: break;
  }
  return {};
}

}  // namespace consoleart
