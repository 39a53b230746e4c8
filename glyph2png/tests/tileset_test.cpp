// Tileset sheets users bring, one layer of a .xp file with --layer, and PNGs refused as input.
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "convert.hpp"
#include "draw.hpp"
#include "encode.hpp"
#include "glyphs.hpp"
#include "builtin_font.hpp"
#include "reference_render.hpp"
#include "said.hpp"

namespace glyph2png {
namespace {

namespace fs = std::filesystem;

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A folder of the test's own, removed with it.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/glyph2png-tiles-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(path_)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

// A sheet as the test writes it: its pixels, row by row, in the PNG's own format.
struct Sheet {
  const char* name;
  int tile_width;
  int tile_height;
  png_uint_32 format;  // PNG_FORMAT_RGBA, PNG_FORMAT_RGB or PNG_FORMAT_GRAY
  std::vector<std::uint8_t> bytes;

  int width() const { return tile_width * 16; }
  int height() const { return tile_height * 16; }
  int channels() const { return static_cast<int>(PNG_IMAGE_SAMPLE_CHANNELS(format)); }
  Rgba pixel(int x, int y) const {
    const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width() + x) * channels()];
    if (channels() == 1) return {p[0], p[0], p[0], 255};
    return {p[0], p[1], p[2], channels() == 4 ? p[3] : std::uint8_t{255}};
  }
  void write(const std::string& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width());
    image.height = static_cast<png_uint_32>(height());
    image.format = format;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) << image.message;
  }
};

// Each kind of sheet, its pixels from a rule of its own: (x, y) within the tile of code c.
template <class Rule>
Sheet make_sheet(const char* name, int tile_width, int tile_height, png_uint_32 format, Rule rule) {
  Sheet sheet{name, tile_width, tile_height, format, {}};
  const int channels = sheet.channels();
  sheet.bytes.resize(static_cast<std::size_t>(sheet.width()) * sheet.height() * channels);
  for (int y = 0; y < sheet.height(); ++y) {
    for (int x = 0; x < sheet.width(); ++x) {
      const int code = y / tile_height * 16 + x / tile_width;
      const Rgba p = rule(code, x % tile_width, y % tile_height);
      std::uint8_t* at = &sheet.bytes[(static_cast<std::size_t>(y) * sheet.width() + x) * channels];
      const std::uint8_t values[4] = {p.r, p.g, p.b, p.a};
      for (int c = 0; c < channels; ++c) at[c] = values[c];
    }
  }
  return sheet;
}

constexpr Rgba magenta{255, 0, 255, 255};

std::vector<Sheet> sheets() {
  std::vector<Sheet> out;
  // RGBA with alpha of every level, in colour; tile 0 of many colours, so magenta stays.
  out.push_back(make_sheet("rgba", 8, 8, PNG_FORMAT_RGBA, [](int code, int x, int y) {
    const unsigned h = static_cast<unsigned>(code * 131 + x * 17 + y * 71) * 2654435761u;
    if ((x + y + code) % 11 == 0) return magenta;
    return Rgba{static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h >> 16), static_cast<std::uint8_t>(h >> 24),
                static_cast<std::uint8_t>(h >> 4)};
  }));
  // Dwarf Fortress style: 12 x 12, white and a few coloured pixels on magenta, magenta at (0, 0);
  // some tiles all white and black, which libtcod reads as coverage.
  out.push_back(make_sheet("rgb on magenta", 12, 12, PNG_FORMAT_RGB, [](int code, int x, int y) {
    if (code == 0) return magenta;
    if (code % 5 == 0) return (x * y + code) % 3 == 0 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    if ((x * 7 + y * 3 + code) % 4 == 0) return Rgba{255, 255, 255, 255};
    if ((x + code) % 9 == 0) return Rgba{200, static_cast<std::uint8_t>(code), 40, 255};
    return code == 0 || (x + y) % 3 != 0 ? magenta : Rgba{128, 128, 128, 255};
  }));
  // Greyscale without alpha: grey is coverage; tile 0 black throughout, as such sheets have it.
  out.push_back(make_sheet("greyscale", 10, 10, PNG_FORMAT_GRAY, [](int code, int x, int y) {
    if (code == 0) return Rgba{0, 0, 0, 255};
    const auto grey = static_cast<std::uint8_t>((code * 37 + x * 29 + y * 13) % 256);
    return Rgba{grey, grey, grey, 255};
  }));
  // The VGA's cell shape, white coverage in the alpha.
  out.push_back(make_sheet("8x16", 8, 16, PNG_FORMAT_RGBA, [](int code, int x, int y) {
    return Rgba{255, 255, 255, static_cast<std::uint8_t>(((code >> (x % 8)) ^ y) & 1 ? 255 : 0)};
  }));
  // Anti-aliased: smooth edges of coloured discs, alpha falling off over a few pixels.
  out.push_back(make_sheet("anti-aliased", 16, 16, PNG_FORMAT_RGBA, [](int code, int x, int y) {
    const int dx = 2 * x - 15;
    const int dy = 2 * y - 15;
    const int radius = 4 + code % 12;
    const int edge = 4 * radius * radius - (dx * dx + dy * dy);
    const int alpha = std::clamp(edge * 255 / 120, 0, 255);
    return Rgba{static_cast<std::uint8_t>(160 + code % 96), static_cast<std::uint8_t>(255 - x * 8),
                static_cast<std::uint8_t>(y * 12), static_cast<std::uint8_t>(alpha)};
  }));
  return out;
}

// The sheet's tiles as libtcod reads them (measured on 1.18.1): a tile whose pixels are all opaque
// grey becomes white with alpha = the grey level; in every other tile, when the tile of code 0 is
// one colour (RGBA) throughout, each pixel of exactly that colour becomes (0, 0, 0, 0) (the magenta
// of a Dwarf Fortress sheet, whose tile 0 is blank); the rest keep their colours and alpha.
std::vector<std::vector<Rgba>> read_tiles(const Sheet& sheet) {
  const Rgba first = sheet.pixel(0, 0);
  bool uniform = true;
  for (int y = 0; y < sheet.tile_height; ++y) {
    for (int x = 0; x < sheet.tile_width; ++x) uniform = uniform && sheet.pixel(x, y) == first;
  }
  std::vector<std::vector<Rgba>> tiles(256);
  for (int code = 0; code < 256; ++code) {
    std::vector<Rgba>& tile = tiles[static_cast<std::size_t>(code)];
    bool coverage = true;
    for (int y = 0; y < sheet.tile_height; ++y) {
      for (int x = 0; x < sheet.tile_width; ++x) {
        const Rgba p = sheet.pixel(code % 16 * sheet.tile_width + x, code / 16 * sheet.tile_height + y);
        coverage = coverage && p.a == 255 && p.r == p.g && p.g == p.b;
        tile.push_back(p);
      }
    }
    for (Rgba& p : tile) {
      if (coverage) {
        p = {255, 255, 255, p.r};
      } else if (uniform && p == first) {
        p = {0, 0, 0, 0};
      }
    }
  }
  return tiles;
}

// The sheet position of a console code: 0-255 are CP437 positions; a higher code is the position
// of the CP437 character it is (libtcod's CP437 map), or none (-1).
int position_of(int code) {
  if (code >= 0 && code < 256) return code;
  for (int i = 0; i < 256; ++i) {
    if (TCOD_CHARMAP_CP437[i] == code) return i;
  }
  return -1;
}

// One channel as libtcod's renderer draws it: the tile tinted by the foreground, rounded down,
// then over the background by the tile's alpha, rounded down.
std::uint8_t lay(int tile, int fg, int bg, int alpha) {
  const int tinted = (tile * fg) / 255;
  return static_cast<std::uint8_t>((tinted * alpha + bg * (255 - alpha)) / 255);
}

// The picture composed from the tiles: a code with no tile shows the background.
std::vector<Rgba> compose(const std::vector<std::vector<Rgba>>& tiles, int tile_width, int tile_height,
                          const TCODConsole& picture, int scale) {
  const TCOD_Console& cells = *picture.get_data();
  const int width = cells.w * tile_width * scale;
  const int height = cells.h * tile_height * scale;
  std::vector<Rgba> out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TCOD_ConsoleTile& cell = cells.at(x / scale / tile_width, y / scale / tile_height);
      Rgba p{cell.bg.r, cell.bg.g, cell.bg.b, 255};
      const int position = position_of(cell.ch);
      if (position >= 0) {
        const Rgba t = tiles[static_cast<std::size_t>(position)]
                            [static_cast<std::size_t>(y / scale % tile_height * tile_width + x / scale % tile_width)];
        p = {lay(t.r, cell.fg.r, cell.bg.r, t.a), lay(t.g, cell.fg.g, cell.bg.g, t.a), lay(t.b, cell.fg.b, cell.bg.b, t.a),
             255};
      }
      out[static_cast<std::size_t>(y) * width + x] = p;
    }
  }
  return out;
}

struct Decoded {
  int width = 0;
  int height = 0;
  int colour_type = -1;
  std::vector<Rgba> pixels;
};

Decoded decode(const std::vector<std::uint8_t>& png) {
  Decoded out;
  if (png.size() > 26) out.colour_type = png[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image) / 4);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

std::vector<std::uint8_t> encode(const TCODConsole& picture, int scale, const GlyphSource& glyphs) {
  EncodeOptions options;
  options.scale = scale;
  options.glyphs = &glyphs;
  MemorySink sink;
  EXPECT_EQ(said(encode_png(*picture.get_data(), options, sink)), "");
  return sink.bytes;
}

// Every code in its own colours, background alpha 0 as the loaders leave it.
TCODConsole chart() {
  TCODConsole picture(16, 16);
  for (int code = 0; code < 256; ++code) {
    picture.get_data()->at(code % 16, code / 16) = {
        code, {static_cast<std::uint8_t>(code), 255, 40, 255}, {10, static_cast<std::uint8_t>(255 - code), 90, 0}};
  }
  return picture;
}

// Cells of a few colours and codes, some without a tile (above 255, negative).
TCODConsole coloured() {
  TCODConsole picture(9, 5);
  const TCOD_ColorRGBA colours[] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {200, 30, 30, 255}, {30, 160, 220, 255}};
  const int codes[] = {1, 219, 176, 65, 0x2588, -5, 300, 255, 0x263a};
  for (int i = 0; i < 45; ++i) {
    picture.get_data()->tiles[i] = {codes[i % 9], colours[i % 4], colours[(i / 4 + 1) % 4]};
  }
  return picture;
}

int count_colours(const std::vector<Rgba>& pixels) {
  std::vector<std::uint32_t> keys;
  for (const Rgba& p : pixels) keys.push_back(std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b);
  std::sort(keys.begin(), keys.end());
  return static_cast<int>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

// Each sheet made here draws a chart and a coloured picture exactly as the test's own reading of
// the sheet composes them.
TEST(Tilesets, EachSheetDrawsThePictureAsItsTilesComposeIt) {
  const Folder folder;
  for (const Sheet& sheet : sheets()) {
    SCOPED_TRACE(sheet.name);
    const std::string path = folder / (std::string{sheet.name} + ".png");
    sheet.write(path);
    const consoleart::Result<std::shared_ptr<const GlyphSource>> loaded = load_font(path);
    ASSERT_EQ(said(loaded), "");
    const std::shared_ptr<const GlyphSource>& glyphs = *loaded;
    EXPECT_EQ(glyphs->width(), sheet.tile_width);
    EXPECT_EQ(glyphs->height(), sheet.tile_height);
    const auto tiles = read_tiles(sheet);
    for (const bool is_chart : {true, false}) {
      const TCODConsole picture = is_chart ? chart() : coloured();
      for (const int scale : {1, 2}) {
        SCOPED_TRACE(std::string{is_chart ? "chart" : "coloured"} + " at scale " + std::to_string(scale));
        const std::vector<Rgba> want = compose(tiles, sheet.tile_width, sheet.tile_height, picture, scale);
        const Decoded png = decode(encode(picture, scale, *glyphs));
        ASSERT_EQ(png.width, picture.getWidth() * sheet.tile_width * scale);
        ASSERT_EQ(png.height, picture.getHeight() * sheet.tile_height * scale);
        // Many colours are RGB; a few are indexed.
        EXPECT_EQ(png.colour_type, count_colours(want) > 256 ? 2 : 3) << count_colours(want) << " colours";
        int wrong = 0;
        for (std::size_t p = 0; p < want.size(); ++p) {
          if (!(png.pixels[p] == want[p]) && wrong++ < 3) {
            const Rgba& a = png.pixels[p];
            const Rgba& b = want[p];
            ADD_FAILURE() << "pixel " << p % png.width << ", " << p / png.width << ": " << +a.r << "," << +a.g << ","
                          << +a.b << "," << +a.a << " not " << +b.r << "," << +b.g << "," << +b.b << "," << +b.a;
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// Transparent cells stay alpha 0 over a tileset's many colours (RGBA) as over few (indexed).
TEST(Tilesets, TransparentCellsOverTilesHaveAlphaZero) {
  const Folder folder;
  for (const Sheet& sheet : sheets()) {
    SCOPED_TRACE(sheet.name);
    const std::string path = folder / "sheet.png";
    sheet.write(path);
    const consoleart::Result<std::shared_ptr<const GlyphSource>> loaded = load_font(path);
    ASSERT_EQ(said(loaded), "");
    const std::shared_ptr<const GlyphSource>& glyphs = *loaded;
    const TCODConsole picture = coloured();
    EncodeOptions options;
    options.glyphs = glyphs.get();
    options.transparent_cells.assign(45, 0);
    for (std::size_t i = 0; i < 45; i += 4) options.transparent_cells[i] = 1;
    MemorySink sink;
    ASSERT_EQ(said(encode_png(*picture.get_data(), options, sink)), "");
    const Decoded png = decode(sink.bytes);
    const std::vector<Rgba> want = compose(read_tiles(sheet), sheet.tile_width, sheet.tile_height, picture, 1);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const std::size_t p = static_cast<std::size_t>(y) * png.width + x;
        const bool clear = options.transparent_cells[static_cast<std::size_t>(y / sheet.tile_height) * 9 + x / sheet.tile_width];
        wrong += clear ? (png.pixels[p].a == 0 ? 0 : 1) : (png.pixels[p] == want[p] ? 0 : 1);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A PNG header of the given size and nothing after it.
std::string forged_header(std::uint32_t width, std::uint32_t height) {
  std::string bytes{"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16};
  for (const std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(v >> shift);
  }
  return bytes + std::string{"\x08\x06\0\0\0\0\0\0\0", 9};
}

TEST(Tilesets, SheetsThatAreNoneAreRefusedInOneLine) {
  const Folder folder;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder / name;
  };
  Sheet odd = make_sheet("odd", 8, 8, PNG_FORMAT_RGB, [](int, int, int) { return Rgba{1, 2, 3, 255}; });
  odd.bytes.resize(odd.bytes.size() - 3 * 128 * 8);  // 128 x 120: rows of 7.5 tiles
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 128;
  image.height = 120;
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, (folder / "odd.png").c_str(), 0, odd.bytes.data(), 0, nullptr));
  struct Case {
    const char* name;
    std::string path;
    const char* says;
    consoleart::Why why;
  };
  using consoleart::Why;
  const Case cases[] = {
      {"missing", folder / "none.png", "No such file", Why::system},
      {"a folder", folder / "", "Is a directory", Why::system},
      {"empty", write("empty.png", ""), "not a PNG", Why::refused},
      {"text", write("text.png", "16 x 16 tiles, honestly\n"), "not a PNG", Why::refused},
      {"a cut header", write("cut.png", forged_header(128, 128).substr(0, 20)), "not a PNG", Why::refused},
      {"not whole tiles", folder / "odd.png", "not 16 columns and 16 rows", Why::refused},
      {"no pixels", write("zero.png", forged_header(0, 128)), "not 16 columns and 16 rows", Why::refused},
      {"more than 1 GiB", write("huge.png", forged_header(16384, 16400)), "more than 1024 MiB", Why::refused},
      {"forged largest", write("huger.png", forged_header(0xfffffff0u, 0xfffffff0u)), "more than 1024 MiB",
       Why::refused},
      {"a good header, no pixels", write("hollow.png", forged_header(128, 128)), "did not load", Why::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const consoleart::Result<std::shared_ptr<const GlyphSource>> loaded = load_font(c.path);
    ASSERT_FALSE(loaded);
    const std::string refused = said(loaded);
    EXPECT_NE(refused.find(c.says), std::string::npos) << refused;
    EXPECT_EQ(refused.find('\n'), std::string::npos) << refused;
    EXPECT_EQ(loaded.reason().why, c.why) << refused;
  }
}

// The built-in fonts by name: 8x8 is the one the encoder uses by default; 8x16 draws every code
// as libtcod draws it with builtin_font's 8 x 16 tileset.
TEST(Tilesets, TheBuiltInFontsByName) {
  consoleart::Result<std::shared_ptr<const GlyphSource>> loaded = load_font("8x8");
  ASSERT_EQ(said(loaded), "");
  std::shared_ptr<const GlyphSource> glyphs = *loaded;
  EXPECT_EQ(&*glyphs, &builtin_8x8());
  EXPECT_EQ(glyphs->width(), 8);
  EXPECT_EQ(glyphs->height(), 8);
  loaded = load_font("8x16");
  ASSERT_EQ(said(loaded), "");
  glyphs = *loaded;
  EXPECT_EQ(glyphs->width(), 8);
  EXPECT_EQ(glyphs->height(), 16);
  // The chart and the coloured cells through libtcod's renderer with the 8 x 16 tileset.
  const tcod::TilesetPtr tall = builtin_font::make_tileset_8x16();
  for (const bool is_chart : {true, false}) {
    SCOPED_TRACE(is_chart ? "chart" : "coloured");
    const TCODConsole picture = is_chart ? chart() : coloured();
    for (const int scale : {1, 3}) {
      const Decoded png = decode(encode(picture, scale, *glyphs));
      const Pixels want = render(*tall, picture, scale);
      ASSERT_EQ(png.width, picture.getWidth() * 8 * scale);
      ASSERT_EQ(png.height, picture.getHeight() * 16 * scale);
      ASSERT_EQ(want.width, png.width);
      ASSERT_EQ(want.height, png.height);
      int wrong = 0;
      for (std::size_t p = 0; p < png.pixels.size(); ++p) {
        const Rgba& a = png.pixels[p];
        wrong += (a.r == want.rgb[p * 3] && a.g == want.rgb[p * 3 + 1] && a.b == want.rgb[p * 3 + 2] && a.a == 255) ? 0 : 1;
      }
      EXPECT_EQ(wrong, 0) << "scale " << scale;
    }
  }
}

// A two-layer picture, and each of its layers saved as a picture of its own, with libtcod's writer.
class Layers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(7);
    for (int layer = 0; layer < 2; ++layer) {
      for (int i = 0; i < 12 * 7; ++i) {
        const auto v = static_cast<std::uint8_t>(random());
        // Some cells of each layer transparent, the upper layer more often.
        const bool clear = random() % (layer == 0 ? 5 : 2) == 0;
        layers[layer].get_data()->tiles[i] = {static_cast<int>(random() % 256), {v, 255, static_cast<std::uint8_t>(40 * layer), 255},
                                              clear ? TCOD_ColorRGBA{255, 0, 255, 255} : TCOD_ColorRGBA{0, v, 90, 255}};
      }
    }
    const TCOD_Console* both[] = {layers[0].get_data(), layers[1].get_data()};
    ASSERT_GE(TCOD_save_xp(2, both, (folder / "both.xp").c_str(), 9), 0);
    for (int layer = 0; layer < 2; ++layer) {
      const TCOD_Console* one[] = {layers[layer].get_data()};
      ASSERT_GE(TCOD_save_xp(1, one, (folder / ("layer" + std::to_string(layer + 1) + ".xp")).c_str(), 9), 0);
    }
  }
  std::vector<std::uint8_t> read(const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  Folder folder;
  TCODConsole layers[2] = {TCODConsole(12, 7), TCODConsole(12, 7)};
};

TEST_F(Layers, EachLayerAloneIsThePictureOfThatLayerSavedOnItsOwn) {
  for (const bool transparent : {false, true}) {
    for (const int layer : {1, 2}) {
      SCOPED_TRACE("layer " + std::to_string(layer) + (transparent ? ", transparent" : ""));
      Reading reading;
      reading.layer = layer;
      reading.transparent = transparent;
      const Outcome alone = convert(folder / "both.xp", folder / "alone.png", 1, reading);
      ASSERT_EQ(said(alone.status), "");
      Reading whole;
      whole.transparent = transparent;
      const Outcome own = convert(folder / ("layer" + std::to_string(layer) + ".xp"), folder / "own.png", 1, whole);
      ASSERT_EQ(said(own.status), "");
      EXPECT_EQ(read("alone.png"), read("own.png"));
    }
  }
  // Every layer composited is neither of them.
  ASSERT_EQ(said(convert(folder / "both.xp", folder / "composited.png", 1).status), "");
  EXPECT_NE(read("composited.png"), read("own.png"));
}

TEST_F(Layers, ALayerTheFileLacksIsRefusedAndNothingWritten) {
  const std::vector<std::string> before = folder.names();
  for (const int layer : {3, 9, 1000}) {
    Reading reading;
    reading.layer = layer;
    const Outcome outcome = convert(folder / "both.xp", folder / "out.png", 1, reading);
    const std::string failure = said(outcome.status);
    EXPECT_NE(failure.find("the file has 2 layers, no layer " + std::to_string(layer)), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos);
    EXPECT_EQ(outcome.status.reason().why, consoleart::Why::no_such_layer) << failure;
  }
  EXPECT_EQ(folder.names(), before);
}

TEST(Inputs, APngIsRefusedAndNeverRead) {
  const Folder folder;
  for (const char* name : {"old.xp.png", "PICTURE.PNG", "a.Png"}) {
    SCOPED_TRACE(name);
    // Bytes the .apf loader would read; the name alone refuses them.
    std::ofstream(folder / name, std::ios::binary) << "RIFF";
    const Outcome outcome = convert(folder / name, "", 1);
    EXPECT_NE(said(outcome.status).find("a PNG picture, not console art"), std::string::npos) << said(outcome.status);
    EXPECT_EQ(outcome.status.reason().why, consoleart::Why::refused);
  }
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"PICTURE.PNG", "a.Png", "old.xp.png"}));
}

}  // namespace
}  // namespace glyph2png
