// The art scene's canvases against a reference, SAUCE's overrides, its text chunks and report.
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_font.hpp"
#include "canvas_draw.hpp"
#include "convert.hpp"
#include "encode.hpp"
#include "sauce_text.hpp"
#include "said.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;
namespace fs = std::filesystem;

std::uint32_t be32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

struct Decoded {
  int width = 0;
  int height = 0;
  int colour_type = -1;
  std::vector<std::uint8_t> rgb;
  std::map<std::string, std::string> texts;  // keyword -> text (tEXt as Latin-1 bytes, iTXt as UTF-8)
  std::map<std::string, std::string> kinds;  // keyword -> "tEXt" or "iTXt"
};

Decoded decode(const std::vector<std::uint8_t>& png) {
  Decoded out;
  if (png.size() < 33) return out;
  out.colour_type = png[25];
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(&png[at])) {
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    if (type != "tEXt" && type != "iTXt") continue;
    const std::string data(reinterpret_cast<const char*>(&png[at + 8]), be32(&png[at]));
    const std::size_t nul = data.find('\0');
    const std::string keyword = data.substr(0, nul);
    // iTXt: keyword NUL, compression flag and method, language NUL, translated keyword NUL, text.
    std::string text = data.substr(nul + 1);
    if (type == "iTXt") {
      const std::size_t language_end = text.find('\0', 2);
      text = text.substr(text.find('\0', language_end + 1) + 1);
    }
    out.texts[keyword] = text;
    out.kinds[keyword] = type;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return Decoded{};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

// The glyph rows of the cases' fonts: each glyph's row y a pattern of its own, so that a glyph
// drawn from the wrong bank or row shows.
scene::Font file_font(int height) {
  scene::Font font;
  font.height = height;
  font.glyph_count = 512;
  font.rows.resize(static_cast<std::size_t>(512) * height);
  for (int g = 0; g < 512; ++g) {
    for (int y = 0; y < height; ++y) {
      font.rows[static_cast<std::size_t>(g) * height + y] = static_cast<std::uint8_t>((g * 7 + y * 29 + (g >> 8) * 101) ^ (y & 1 ? 0x81 : 0x18));
    }
  }
  return font;
}

// The reference: pixel (x, y) of the canvas drawn from the font rows as the VGA shows them.
scene::Rgb reference_pixel(const scene::Canvas& canvas, int cell_width, int x, int y) {
  const int height = canvas.font_kind == scene::FontKind::file ? canvas.font.height : 16;
  const scene::Cell& cell = canvas.at(x / cell_width, y / height);
  const int row = y % height;
  std::uint8_t bits = 0;
  if (canvas.font_kind == scene::FontKind::file) {
    bits = canvas.font.rows[static_cast<std::size_t>(cell.glyph) * height + row];
  } else {
    bits = (*builtin_font::glyph_8x16(cell.glyph))[static_cast<std::size_t>(row)];
  }
  const int column = x % cell_width;
  const int code = cell.glyph & 0xFF;
  const bool lit = column < 8 ? ((bits >> (7 - column)) & 1) != 0 : (code >= 0xC0 && code <= 0xDF && (bits & 1) != 0);
  return lit ? cell.fg : cell.bg;
}

enum class Colours { vga, many };

struct DrawCase {
  const char* name;
  int font_height;  // 0: the built-in VGA 8 x 16
  int cell_width;
  Colours colours;
};

// Every glyph the font has, each in colours of its own: 16 VGA colours, or hundreds of 24-bit ones.
scene::Canvas chart(const DrawCase& c) {
  scene::Canvas canvas;
  const int glyphs = c.font_height == 0 ? 256 : 512;
  canvas.width = 32;
  canvas.height = glyphs / 32;
  if (c.font_height > 0) {
    canvas.font_kind = scene::FontKind::file;
    canvas.font = file_font(c.font_height);
  }
  canvas.cell_width = c.cell_width;
  for (int g = 0; g < glyphs; ++g) {
    scene::Cell cell;
    cell.glyph = static_cast<std::uint16_t>(g);
    if (c.colours == Colours::vga) {
      cell.fg = scene::vga_palette()[static_cast<std::size_t>(g % 16)];
      cell.bg = scene::vga_palette()[static_cast<std::size_t>(g / 16 % 16)];
    } else {
      cell.fg = {static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(255 - g / 2), 17};
      cell.bg = {3, static_cast<std::uint8_t>(g * 3), static_cast<std::uint8_t>(g / 2)};
    }
    canvas.cells.push_back(cell);
  }
  return canvas;
}

TEST(Canvases, EveryGlyphIsDrawnFromItsFontRowsInItsCellsColours) {
  const DrawCase cases[] = {
      {"VGA 8x16", 0, 8, Colours::vga},          {"VGA 9x16", 0, 9, Colours::vga},
      {"file font 8x8, 512 glyphs", 8, 8, Colours::vga}, {"file font 9x14, 512 glyphs", 14, 9, Colours::vga},
      {"file font 8x14, 24-bit", 14, 8, Colours::many},  {"VGA 9x16, 24-bit", 0, 9, Colours::many},
      {"file font 9x1", 1, 9, Colours::vga},      {"file font 8x32", 32, 8, Colours::many},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const scene::Canvas canvas = chart(c);
    MemorySink sink;
    ASSERT_EQ(said(encode_canvas(canvas, {}, {}, 0, sink)), "");
    const Decoded png = decode(sink.bytes);
    const int height = c.font_height == 0 ? 16 : c.font_height;
    ASSERT_EQ(png.width, canvas.width * c.cell_width);
    ASSERT_EQ(png.height, canvas.height * height);
    EXPECT_EQ(png.colour_type, c.colours == Colours::vga ? 3 : 2);  // palette, RGB
    int wrong = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const scene::Rgb want = reference_pixel(canvas, c.cell_width, x, y);
        const std::uint8_t* got = &png.rgb[(static_cast<std::size_t>(y) * png.width + x) * 3];
        wrong += got[0] == want.r && got[1] == want.g && got[2] == want.b ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The ninth column by itself: C0-DF repeat the eighth (so a full block joins its neighbour), all
// other glyphs show the background there, whatever their eighth column.
TEST(Canvases, TheNinthColumnRepeatsTheEighthForC0ToDFOnly) {
  const struct {
    int glyph;
    bool ninth_lit;
  } cases[] = {{0xDB, true}, {0xC4, true}, {0xDF, true}, {0xC0, true}, {0xB2, false}, {0xB1, false}, {0x08, false}, {0x1DB, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("glyph " + std::to_string(c.glyph));
    scene::Canvas canvas;
    canvas.width = 1;
    canvas.height = 1;
    canvas.cell_width = 9;
    canvas.cells.push_back({static_cast<std::uint16_t>(c.glyph), {255, 255, 255}, {0, 0, 170}, false});
    MemorySink sink;
    ASSERT_EQ(said(encode_canvas(canvas, {}, {}, 0, sink)), "");
    const Decoded png = decode(sink.bytes);
    ASSERT_EQ(png.width, 9);
    bool any_lit = false;
    for (int y = 0; y < 16; ++y) {
      const std::uint8_t* eighth = &png.rgb[(static_cast<std::size_t>(y) * 9 + 7) * 3];
      const std::uint8_t* ninth = &png.rgb[(static_cast<std::size_t>(y) * 9 + 8) * 3];
      const bool eighth_lit = eighth[0] == 255;
      any_lit = any_lit || ninth[0] == 255;
      if (c.ninth_lit) {
        EXPECT_EQ(std::memcmp(eighth, ninth, 3), 0) << "row " << y;
      } else {
        EXPECT_EQ(ninth[2], 170) << "row " << y << (eighth_lit ? " (eighth lit)" : "");
      }
    }
    EXPECT_EQ(any_lit, c.ninth_lit);
  }
}

// A scaled canvas is every pixel of the unscaled one in a square.
TEST(Canvases, EachScaleRepeatsEveryPixelInASquare) {
  const scene::Canvas canvas = chart({"", 14, 9, Colours::vga});
  MemorySink one_sink;
  ASSERT_EQ(said(encode_canvas(canvas, {}, {}, 0, one_sink)), "");
  const Decoded one = decode(one_sink.bytes);
  for (const int scale : {2, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    CanvasLook look;
    look.scale = scale;
    MemorySink sink;
    ASSERT_EQ(said(encode_canvas(canvas, look, {}, 0, sink)), "");
    const Decoded scaled = decode(sink.bytes);
    ASSERT_EQ(scaled.width, one.width * scale);
    ASSERT_EQ(scaled.height, one.height * scale);
    int wrong = 0;
    for (int y = 0; y < scaled.height; ++y) {
      for (int x = 0; x < scaled.width; ++x) {
        wrong += std::memcmp(&scaled.rgb[(static_cast<std::size_t>(y) * scaled.width + x) * 3],
                             &one.rgb[(static_cast<std::size_t>(y / scale) * one.width + x / scale) * 3], 3) == 0
                     ? 0
                     : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A SAUCE record (with its EOF byte before it and comment lines) for the character type.
std::string sauce_record(const std::string& title, const std::string& author, const std::string& group,
                         const std::string& date, int file_type, int width, int lines, int flags,
                         const std::vector<std::string>& comments = {}) {
  const auto field = [](const std::string& text, std::size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, ' ');
    return out;
  };
  std::string out = "\x1a";
  if (!comments.empty()) {
    out += "COMNT";
    for (const std::string& line : comments) out += field(line, 64);
  }
  out += "SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + field(date, 8);
  out += std::string(4, '\0');
  out += static_cast<char>(1);
  out += static_cast<char>(file_type);
  out += static_cast<char>(width & 0xFF);
  out += static_cast<char>(width >> 8);
  out += static_cast<char>(lines & 0xFF);
  out += static_cast<char>(lines >> 8);
  out += std::string(4, '\0');
  out += static_cast<char>(comments.size());
  out += static_cast<char>(flags);
  std::string font = "IBM VGA";
  font.resize(22, '\0');
  return out + font;
}

class SceneFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-canvas-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // The file converted with those readings, decoded.
  Decoded convert_file(const std::string& file, const Reading& reading) const {
    const std::string out = (folder / "out.png").string();
    const Outcome outcome = convert(file, out, 1, reading, builtin_8x16());
    EXPECT_EQ(said(outcome.status), "");
    std::ifstream in(out, std::ios::binary);
    return decode({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  fs::path folder;
};

// What each override changes of the picture SAUCE describes: 40 columns of 9-pixel cells with
// iCE colours off, a blinking cell whose background is bright only under iCE.
TEST_F(SceneFiles, ColumnsIceAndBitsOverrideSauce) {
  // Forty full blocks on a blinking red background (SGR 5 with 41), then one more row.
  std::string art = "\x1b[5;41m";
  art += std::string(40, ' ');
  art += "\x1b[0m\xdb";
  const std::string record = sauce_record("T", "A", "G", "20240102", 1, 40, 2, 0x04);
  const std::string file = write("art.ans", art + record);
  const std::string unflagged = write("plain.ans", art + sauce_record("T", "A", "G", "20240102", 1, 40, 2, 0x00));
  const struct {
    const char* name;
    std::string file;
    int columns;
    bool ice;
    int bits;
    int width_pixels, height_pixels;
    scene::Rgb first_background;
  } cases[] = {
      {"SAUCE's own", file, 0, false, 0, 40 * 9, 2 * 16, {0xAA, 0, 0}},
      {"-c 80", file, 80, false, 0, 80 * 9, 1 * 16, {0xAA, 0, 0}},
      {"-b 8", file, 0, false, 8, 40 * 8, 2 * 16, {0xAA, 0, 0}},
      {"-i", file, 0, true, 0, 40 * 9, 2 * 16, {0xFF, 0x55, 0x55}},
      {"-c 41 -i -b 8", file, 41, true, 8, 41 * 8, 1 * 16, {0xFF, 0x55, 0x55}},
      {"no flags: 8 pixels", unflagged, 0, false, 0, 40 * 8, 2 * 16, {0xAA, 0, 0}},
      {"no flags, -b 9", unflagged, 0, false, 9, 40 * 9, 2 * 16, {0xAA, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reading reading;
    reading.columns = c.columns;
    reading.ice = c.ice;
    reading.bits = c.bits;
    const Decoded png = convert_file(c.file, reading);
    EXPECT_EQ(png.width, c.width_pixels);
    EXPECT_EQ(png.height, c.height_pixels);
    ASSERT_FALSE(png.rgb.empty());
    EXPECT_EQ(png.rgb[0], c.first_background.r);
    EXPECT_EQ(png.rgb[1], c.first_background.g);
    EXPECT_EQ(png.rgb[2], c.first_background.b);
  }
}

TEST_F(SceneFiles, SaucesFieldsAreTextChunks) {
  // CP437 0x82 is é (Latin-1), 0x01 is ☺ (not Latin-1: the comment goes as UTF-8 in iTXt).
  const std::string file = write("sauce.ans", "\x1b[1;33mHi" + sauce_record("Caf\x82 Title", "Someone", "The Group",
                                                                            "19961231", 1, 80, 1, 0, {"smile \x01"}));
  const Decoded png = convert_file(file, {});
  const std::map<std::string, std::string> want{{"Title", "Caf\xe9 Title"},
                                                {"Author", "Someone"},
                                                {"Group", "The Group"},
                                                {"Creation Time", "1996-12-31"},
                                                {"Comment", "smile \xe2\x98\xba"}};
  EXPECT_EQ(png.texts, want);
  EXPECT_EQ(png.kinds.at("Title"), "tEXt");
  EXPECT_EQ(png.kinds.at("Comment"), "iTXt");

  const std::string bare = write("bare.ans", "no record");
  EXPECT_TRUE(convert_file(bare, {}).texts.empty());
}

TEST_F(SceneFiles, TheSauceReportHasOneFieldALine) {
  const std::string file =
      write("r.ans", "x" + sauce_record("A Title", "An Author", "A Group", "20011109", 1, 132, 50, 0x13, {"first", "second"}));
  const consoleart::Result<std::string> report = sauce_of(file, {});
  ASSERT_EQ(said(report), "");
  EXPECT_EQ(*report,
            "Title: A Title\nAuthor: An Author\nGroup: A Group\nDate: 2001-11-09\nVersion: 00\n"
            "Data type: 1 (character)\nFile type: 1 (ANSI)\nWidth: 132\nLines: 50\niCE colours: yes\n"
            "Letter spacing: 8 pixels\nAspect: square pixels\nFont: IBM VGA\nFile size: 0\nComment: first\n"
            "Comment: second\n");
  const consoleart::Result<std::string> none = sauce_of(write("n.ans", "plain"), {});
  EXPECT_EQ(said(none), "no SAUCE record");
  EXPECT_EQ(none.reason().why, consoleart::Why::refused);
  const consoleart::Result<std::string> missing = sauce_of((folder / "missing.ans").string(), {});
  EXPECT_EQ(said(missing), "not loaded: No such file or directory");
  EXPECT_EQ(missing.reason().why, consoleart::Why::system);
}

// A file no loader finds a picture in, with no format forced: the line says what its name and
// bytes were taken for, then the loader's words, then how to give the format.
TEST_F(SceneFiles, AFileNoLoaderReadsSaysWhatItWasTakenFor) {
  std::string cells;
  for (int i = 0; i < 320; ++i) cells += "\xdb\x1e";
  const std::string gzip_junk = std::string{"\x1f\x8b\x08\x00"} + std::string(60, '\x01');
  const std::string hint = "; give its format with -t TYPE (" + consoleart::format_names() + ")";
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<consoleart::Format> forced;
    std::string starts;  // what the line starts with
    bool hinted;         // whether it ends with the hint
  };
  const Case cases[] = {
      {"cells", cells, std::nullopt, "not loaded: read as apf, as its name says no format: ", true},
      {"cells.xp", cells, std::nullopt, "not loaded: read as xp, the format its name says: ", true},
      {"cells.APF", cells, std::nullopt, "not loaded: read as apf, the format its name says: ", true},
      {"packed.apf", gzip_junk, std::nullopt,
       "not loaded: read as apf, the format its name says, then as xp, the format its bytes look like: ", true},
      {"cells", cells, consoleart::Format::xp, "not loaded: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.forced ? " forced" : ""));
    Reading reading;
    reading.type = c.forced;
    const Outcome outcome = convert(write(c.name, c.bytes), (folder / "out.png").string(), 1, reading);
    const std::string text = said(outcome.status);
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
    const bool ends_with_hint = text.size() > hint.size() && text.compare(text.size() - hint.size(), hint.size(), hint) == 0;
    EXPECT_EQ(ends_with_hint, c.hinted) << text;
    EXPECT_EQ(text.find("read as"), c.hinted ? c.starts.find("read as") : std::string::npos) << text;
    EXPECT_FALSE(fs::exists(folder / "out.png"));
  }
}

// SAUCE's date as the Creation Time chunk gives it; an empty field gives no chunk.
TEST(SauceDates, RfcFormWhenADateElseAsWritten) {
  const struct {
    const char* written;
    const char* creation_time;
  } cases[] = {{"19960131", "1996-01-31"}, {"19961331", "19961331"}, {"1996", "1996"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string{"date \""} + c.written + "\"");
    scene::Sauce sauce;
    sauce.present = true;
    sauce.date = c.written;
    std::string got;
    for (const TextChunk& chunk : sauce_texts(sauce)) {
      if (chunk.keyword == "Creation Time") got = chunk.text;
    }
    EXPECT_EQ(got, c.creation_time);
  }
}

}  // namespace
}  // namespace glyph2png
