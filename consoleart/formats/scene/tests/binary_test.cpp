// BIN, XBin, ADF, IDF and TundraDraw: widths, palettes, fonts, compression and the 512-glyph mode.
#include <gtest/gtest.h>

#include "scene_test_files.hpp"

namespace {

using namespace scene_test;
using consoleart::scene::FontKind;
using consoleart::scene::Format;
using consoleart::scene::Ice;
using consoleart::scene::Why;

// n cells "A".."Z" repeating, attribute attr.
std::string pairs(int n, std::uint8_t attr = 0x07) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += static_cast<char>('A' + i % 26);
    s += static_cast<char>(attr);
  }
  return s;
}

TEST(SceneBin, WidthFromSauceElse160AndPartRowsDropped) {
  struct Case {
    const char* name;
    std::string file;
    int columns;  // the caller's
    int width, height;
  };
  SauceFields four;
  four.data_type = 5;
  four.file_type = 2;  // 4 columns
  SauceFields stale = four;
  stale.tinfo1 = 80;  // TInfo is not used for BinaryText
  const Case cases[] = {
      {"160 columns without SAUCE", pairs(160 * 3), 0, 160, 3},
      {"a last part-row is dropped", pairs(160 * 2 + 100), 0, 160, 2},
      {"width FileType x 2", with_sauce(pairs(10), four), 0, 4, 2},
      {"stale TInfo1 ignored", with_sauce(pairs(8), stale), 0, 4, 2},
      {"the caller's width", pairs(12), 6, 6, 2},
      {"an odd byte is no cell", pairs(4) + "Z", 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.columns = c.columns;
    const ParseResult r = parse_as(Format::bin, c.file, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(r.canvas.width, c.width);
    EXPECT_EQ(r.canvas.height, c.height);
    EXPECT_EQ(r.canvas.at(0, 0).glyph, 'A');
    EXPECT_EQ(r.canvas.at(1, 1).glyph, 'A' + (c.width + 1) % 26);
  }
}

TEST(SceneBin, FewerCellsThanARowAreThatOneRow) {
  struct Case {
    const char* name;
    std::string file;
    int columns;  // the caller's
    int width;    // and one row
  };
  SauceFields four;
  four.data_type = 5;
  four.file_type = 2;  // 4 columns
  const Case cases[] = {
      {"4 cells of 160 columns", pairs(4), 0, 4},
      {"100 cells of 160 columns", pairs(100), 0, 100},
      {"159 cells, one short of a row", pairs(159), 0, 159},
      {"exactly one row", pairs(160), 0, 160},
      {"3 cells of SAUCE's 4 columns", with_sauce(pairs(3), four), 0, 3},
      {"5 cells of the caller's 6", pairs(5), 6, 5},
      {"an odd byte after 3 cells is no cell", pairs(3) + "Z", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.columns = c.columns;
    const ParseResult r = parse_as(Format::bin, c.file, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(r.canvas.width, c.width);
    EXPECT_EQ(r.canvas.height, 1);
    ASSERT_EQ(r.canvas.cells.size(), static_cast<std::size_t>(c.width));
    for (int x = 0; x < c.width; ++x) EXPECT_EQ(r.canvas.at(x, 0).glyph, 'A' + x % 26) << "column " << x;
    EXPECT_EQ(r.canvas.at(c.width - 1, 0).fg, rgb(0xAAAAAA));
    EXPECT_FALSE(r.cut);
  }
  // No cell at all is still no picture: one byte, or a SAUCE record with no art before it.
  EXPECT_EQ(parse_as(Format::bin, "A").failure.why, Why::empty);
  EXPECT_EQ(parse_as(Format::bin, with_sauce("", four)).failure.why, Why::empty);
  // ADF keeps its 80 columns: fewer cells are no picture.
  const std::string adf_head = std::string(1, '\x01') + std::string(192, '\0') + std::string(4096, '\0');
  EXPECT_EQ(parse_as(Format::adf, adf_head + pairs(79)).failure.why, Why::empty);
}

TEST(SceneBin, BackgroundsAboveSevenBlinkOrAreBrightUnderIce) {
  SauceFields f;
  f.data_type = 5;
  f.file_type = 1;
  // Background 8 (blink bit, colour 0), foreground 14; then background 12.
  const std::string art = std::string("A\x8e") + "B\xc1";
  const ParseResult plain = parse_as(Format::bin, with_sauce(art, f));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.canvas.at(0, 0).fg, rgb(0xFFFF55));
  EXPECT_EQ(plain.canvas.at(0, 0).bg, rgb(0x000000));
  EXPECT_TRUE(plain.canvas.at(0, 0).blink);
  EXPECT_EQ(plain.canvas.at(1, 0).bg, rgb(0xAA0000));
  EXPECT_TRUE(plain.canvas.at(1, 0).blink);

  f.flags = 0x01 | 0x04;
  const ParseResult ice = parse_as(Format::bin, with_sauce(art, f));
  ASSERT_TRUE(ice.ok());
  EXPECT_EQ(ice.canvas.at(0, 0).bg, rgb(0x555555));
  EXPECT_FALSE(ice.canvas.at(0, 0).blink);
  EXPECT_EQ(ice.canvas.at(1, 0).bg, rgb(0xFF5555));
  EXPECT_EQ(ice.canvas.cell_width, 9);
}

TEST(SceneXbin, PlainPaletteAndFont) {
  // 3 x 2, no palette, no font, not compressed.
  ParseResult r = parse(xbin_header(3, 2, 16, 0) + pairs(6, 0x1E));
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.format, Format::xbin);
  EXPECT_EQ(r.canvas.width, 3);
  EXPECT_EQ(r.canvas.height, 2);
  EXPECT_EQ(row_text(r.canvas, 1), "DEF");
  EXPECT_EQ(r.canvas.at(0, 0).fg, rgb(0xFFFF55));
  EXPECT_EQ(r.canvas.at(0, 0).bg, rgb(0x0000AA));
  EXPECT_EQ(r.canvas.font_kind, FontKind::builtin_vga_8x16);
  EXPECT_FALSE(r.canvas.ice);

  // A palette whose colour 14 is 6-bit (63, 32, 1) and colour 1 is (0, 0, 16); a font 8 high.
  std::string palette(48, '\0');
  palette[14 * 3] = 63, palette[14 * 3 + 1] = 32, palette[14 * 3 + 2] = 1;
  palette[1 * 3 + 2] = 16;
  std::string font;
  for (int g = 0; g < 256; ++g) font += std::string(8, static_cast<char>(g));
  r = parse(xbin_header(3, 1, 8, 0x01 | 0x02) + palette + font + pairs(3, 0x1E));
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.at(0, 0).fg, (Rgb{0xFF, 0x82, 0x04}));
  EXPECT_EQ(r.canvas.at(0, 0).bg, (Rgb{0x00, 0x00, 0x41}));
  EXPECT_EQ(r.canvas.palette[14], (Rgb{0xFF, 0x82, 0x04}));
  ASSERT_EQ(r.canvas.font_kind, FontKind::file);
  EXPECT_EQ(r.canvas.font.height, 8);
  EXPECT_EQ(r.canvas.font.glyph_count, 256);
  ASSERT_EQ(r.canvas.font.rows.size(), 8u * 256);
  EXPECT_EQ(r.canvas.font.rows['A' * 8 + 7], 'A');

  // Font height 0 means 16.
  r = parse(xbin_header(1, 1, 0, 0x02) + std::string(16 * 256, '\x55') + "Q\x07");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.canvas.font.height, 16);
  EXPECT_EQ(r.canvas.at(0, 0).glyph, 'Q');
}

TEST(SceneXbin, NonBlinkFlagIsIce) {
  const std::string cell = "A\xc0";  // background 12
  ParseResult r = parse(xbin_header(1, 1, 16, 0x08) + cell);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.canvas.ice);
  EXPECT_EQ(r.canvas.at(0, 0).bg, rgb(0xFF5555));
  EXPECT_FALSE(r.canvas.at(0, 0).blink);
  r = parse(xbin_header(1, 1, 16, 0) + cell);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.canvas.at(0, 0).bg, rgb(0xAA0000));
  EXPECT_TRUE(r.canvas.at(0, 0).blink);
}

TEST(SceneXbin, CompressionsFourRunKinds) {
  // 4 x 3: literal pairs, one character with attributes, one attribute with characters, a
  // repeated pair; the last run goes past a row's end into the next row.
  std::string data;
  data += "\x01" "A\x07" "B\x0f";      // 00: 2 pairs
  data += "\x41" "C" "\x01\x02";       // 01: char C, 2 attributes
  data += "\x82" "\x04" "DEF";         // 10: attr 4, 3 chars
  data += "\xc4" "G\x1f";              // 11: 5 x (G, 0x1f): rest of row 1 and row 2
  const ParseResult r = parse(xbin_header(4, 3, 16, 0x04) + data);
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.height, 3);
  EXPECT_EQ(row_text(r.canvas, 0), "ABCC");
  EXPECT_EQ(row_text(r.canvas, 1), "DEFG");
  EXPECT_EQ(row_text(r.canvas, 2), "GGGG");
  EXPECT_EQ(r.canvas.at(1, 0).fg, rgb(0xFFFFFF));
  EXPECT_EQ(r.canvas.at(2, 0).fg, rgb(0x0000AA));
  EXPECT_EQ(r.canvas.at(3, 0).fg, rgb(0x00AA00));
  EXPECT_EQ(r.canvas.at(0, 1).fg, rgb(0xAA0000));
  EXPECT_EQ(r.canvas.at(3, 2).bg, rgb(0x0000AA));
  EXPECT_FALSE(r.cut);
}

TEST(SceneXbin, FiveHundredTwelveGlyphs) {
  std::string font(16 * 512, '\0');
  // Foreground 9: bit 3 picks the second half, colour 1 (blue).
  ParseResult r = parse(xbin_header(2, 1, 16, 0x02 | 0x10) + font + "A\x09" "B\x01");
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.glyph_count(), 512);
  EXPECT_EQ(r.canvas.font.rows.size(), 16u * 512);
  EXPECT_EQ(r.canvas.at(0, 0).glyph, 256 + 'A');
  EXPECT_EQ(r.canvas.at(0, 0).fg, rgb(0x0000AA));
  EXPECT_EQ(r.canvas.at(1, 0).glyph, 'B');
  EXPECT_EQ(r.canvas.at(1, 0).fg, rgb(0x0000AA));

  // Without a font: the built-in glyphs in both halves, still 8 foregrounds.
  r = parse(xbin_header(2, 1, 16, 0x10) + "A\x09" "B\x0f");
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.glyph_count(), 256);
  EXPECT_EQ(r.canvas.at(0, 0).glyph, 'A');
  EXPECT_EQ(r.canvas.at(0, 0).fg, rgb(0x0000AA));
  EXPECT_EQ(r.canvas.at(1, 0).fg, rgb(0xAAAAAA));
}

TEST(SceneAdf, PaletteEntriesFontAndEightyColumns) {
  std::string file(1, '\x01');
  std::string palette(192, '\0');
  palette[20 * 3] = 42;        // entry 20 is colour 6: red 42 -> 0xAA
  palette[63 * 3 + 1] = 63;    // entry 63 is colour 15: green only
  file += palette;
  file += std::string(4096, '\x0f');
  file += pairs(80 * 2 + 5, 0xF6);
  Options options;
  options.file_name = "pic.adf";
  const ParseResult r = parse(file, options);
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.format, Format::adf);
  EXPECT_EQ(r.canvas.width, 80);
  EXPECT_EQ(r.canvas.height, 2);
  EXPECT_EQ(r.canvas.at(0, 0).fg, (Rgb{0xAA, 0, 0}));
  EXPECT_EQ(r.canvas.at(0, 0).bg, (Rgb{0, 0xFF, 0}));  // background 15, always bright
  EXPECT_EQ(r.canvas.font_kind, FontKind::file);
  EXPECT_EQ(r.canvas.font.rows[0], 0x0f);
  EXPECT_EQ(parse_as(Format::adf, std::string(100, '\0')).failure.why, Why::truncated);
}

std::string idf_file(unsigned x2, const std::string& cells, const std::string& palette = std::string(48, '\0')) {
  return std::string("\x04" "1.4") + u16le(0) + u16le(0) + u16le(x2) + u16le(0) + cells +
         std::string(4096, '\x3c') + palette;
}

TEST(SceneIdf, RunsWidthFontAndPalette) {
  std::string palette(48, '\0');
  palette[7 * 3] = 63;  // colour 7 pure red
  // 4 wide: A, then a run of 6 B, then C.
  const std::string cells = std::string("A\x07") + std::string("\x01\x00", 2) + u16le(6) + "B\x07" + "C\x07";
  const ParseResult r = parse(idf_file(3, cells, palette));
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.format, Format::idf);
  EXPECT_EQ(r.canvas.width, 4);
  EXPECT_EQ(r.canvas.height, 2);
  EXPECT_EQ(row_text(r.canvas, 0), "ABBB");
  EXPECT_EQ(row_text(r.canvas, 1), "BBBC");
  EXPECT_EQ(r.canvas.at(0, 0).fg, (Rgb{0xFF, 0, 0}));
  EXPECT_EQ(r.canvas.font.rows[100], 0x3c);
  EXPECT_TRUE(r.canvas.ice);
}

// iCE Draw writes its whole page of 200 rows, those below the art as runs of blanks.
TEST(SceneIdf, AsTallAsTheLastRowThatShowsSomething) {
  const std::string run_marker("\x01\x00", 2);
  auto run = [&](unsigned count, char glyph, char attr) {
    return run_marker + u16le(count) + std::string{glyph, attr};
  };
  struct Case {
    const char* name;
    unsigned x2;
    std::string cells;
    std::string palette;
    int height;
  };
  // The VGA colours as 6-bit DAC levels; then the same with colour 0 red, whose spaces show.
  std::string black;
  for (const Rgb& c : consoleart::scene::vga_palette())
    black += std::string{static_cast<char>(c.r >> 2), static_cast<char>(c.g >> 2), static_cast<char>(c.b >> 2)};
  std::string red_zero = black;
  red_zero[0] = 63;
  const Case cases[] = {
      {"a page of 200 rows, the art in the first 104", 79,
       run(80 * 103, '#', '\x07') + "X\x07" + run(79, ' ', '\x07') + run(80 * 96, ' ', '\x07'), black, 104},
      {"blank rows written out one pair at a time", 3, "AB\x07" + std::string(2, ' ') + std::string(12, '\0'),
       black, 1},
      {"glyphs 0 and 255 are blank", 3,
       "A\x07" + run(3, '\0', '\x07') + run(4, '\xff', '\x0f') + run(4, ' ', '\x0e'), black, 1},
      {"a glyph drawn black on black is blank", 3, "A\x07" + run(3, ' ', '\x07') + run(4, 'Z', '\x00'), black, 1},
      {"a coloured background shows", 3, "A\x07" + run(3, ' ', '\x07') + run(4, ' ', '\x10') + run(8, ' ', '\x07'),
       black, 2},
      {"a glyph in the last row counts", 3, "A\x07" + run(14, ' ', '\x07') + "x\x07", black, 4},
      {"a blank row between marks stays", 3, "A\x07" + run(7, ' ', '\x07') + "B\x07" + run(3, ' ', '\x07'), black,
       3},
      {"a row cut short by the data", 3, "A\x07" + run(4, ' ', '\x07') + "B\x07", black, 2},
      {"every cell blank is one row", 3, run(40, ' ', '\x07'), black, 1},
      {"colour 0 not black: its spaces show", 3, "A\x07" + run(11, ' ', '\x07'), red_zero, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string("\x04" "1.4") + u16le(0) + u16le(0) + u16le(c.x2) + u16le(199) + c.cells +
                       std::string(4096, '\0') + c.palette;
    const ParseResult r = parse(file);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(r.canvas.width, static_cast<int>(c.x2) + 1);
    EXPECT_EQ(r.canvas.height, c.height);
    EXPECT_EQ(r.canvas.cells.size(), static_cast<std::size_t>(r.canvas.width) * r.canvas.height);
    EXPECT_NE(r.canvas.at(0, 0).glyph, '\0');
    EXPECT_FALSE(r.cut);
  }
}

TEST(SceneTundra, RecordsPositionAndColours) {
  std::string file = "\x18TUNDRA24";
  file += "A";                                                  // a glyph at the cursor
  file += std::string("\x02") + "B" + std::string("\x00\x10\x20\x30", 4);  // with a foreground
  file += std::string("\x04") + "C" + std::string("\x00\x40\x50\x60", 4);  // with a background
  file += std::string("\x01") + u32be(2) + u32be(3);           // row 2, column 3
  file += std::string("\x06") + "D" + std::string("\x00\x01\x02\x03", 4) + std::string("\x00\x04\x05\x06", 4);
  file += "\x0a";                                               // any other byte is a glyph
  Options options;
  options.columns = 5;
  const ParseResult r = parse(file, options);
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.format, Format::tundra);
  EXPECT_EQ(r.canvas.height, 3);
  EXPECT_EQ(row_text(r.canvas, 0), "ABC  ");
  EXPECT_EQ(row_text(r.canvas, 2), "   D\n");
  EXPECT_EQ(r.canvas.at(1, 0).fg, rgb(0x102030));
  EXPECT_EQ(r.canvas.at(2, 0).fg, rgb(0x102030));
  EXPECT_EQ(r.canvas.at(2, 0).bg, rgb(0x405060));
  EXPECT_EQ(r.canvas.at(3, 2).fg, rgb(0x010203));
  EXPECT_EQ(r.canvas.at(3, 2).bg, rgb(0x040506));
}

// Blank cells written after the art (a space or a padding that ends the last row and starts one
// more) make no row; the last row that shows something is the picture's last.
TEST(SceneTundra, AsTallAsTheLastRowThatShowsSomething) {
  const std::string head = "\x18TUNDRA24";
  const std::string navy_space = std::string("\x04") + " " + std::string("\x00\x00\x00\x80", 4);
  const std::string black_fg = std::string("\x02") + "x" + std::string("\x00\x00\x00\x00", 4);
  struct Case {
    const char* name;
    std::string data;
    int height;
  };
  const Case cases[] = {
      {"two full rows", "ABCDEFGH", 2},
      {"a space after the last full row", "ABCDEFGH ", 2},
      {"NULs padding the page to its end", "ABCDEFGH" + std::string(8, '\0'), 2},
      {"a position past the last row, then a space", "ABCD" + std::string("\x01") + u32be(5) + u32be(0) + " ", 1},
      {"a glyph drawn black on black", "ABCD" + black_fg, 1},
      {"a blank row between marks stays", "ABCD    E", 3},
      {"a space on a coloured background shows", "ABCD" + navy_space, 2},
      {"a glyph in the last row counts", "ABCDEFGH   Z", 3},
      {"only blanks is one row", "      ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.columns = 4;
    const ParseResult r = parse(head + c.data, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(r.canvas.width, 4);
    EXPECT_EQ(r.canvas.height, c.height);
    EXPECT_EQ(r.canvas.cells.size(), static_cast<std::size_t>(4 * c.height));
    EXPECT_FALSE(r.cut);
  }
  // With SAUCE: the EOF byte before the record is not art either.
  SauceFields f;
  f.file_type = 8;
  const ParseResult r = parse(with_sauce(head + "ABCD", f), Options{});
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.format, Format::tundra);
  EXPECT_EQ(r.canvas.height, 1);
}

}  // namespace
