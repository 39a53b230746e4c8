// ANSI and PCBoard text: where glyphs land and the colours their codes give, xterm's 256 too.
#include <gtest/gtest.h>

#include "scene_test_files.hpp"

namespace {

using namespace scene_test;
using consoleart::scene::Format;
using consoleart::scene::Ice;
using consoleart::scene::Why;

struct LayoutCase {
  const char* name;
  std::string input;
  int columns;
  std::vector<std::string> rows;  // the glyphs of every row, ' ' for an untouched cell
};

TEST(SceneAnsi, GlyphsLandWhereTheArtistPutThem) {
  const LayoutCase cases[] = {
      {"plain text", "ab", 4, {"ab  "}},
      {"wraps when the cursor passes the last column", "abcdef", 4, {"abcd", "ef  "}},
      {"CR LF starts the next row", "ab\r\ncd", 4, {"ab  ", "cd  "}},
      {"LF alone also returns to column 0", "ab\ncd", 4, {"ab  ", "cd  "}},
      {"CR returns to column 0 and overwrites", "abc\rX", 4, {"Xbc "}},
      {"a full row then CR LF leaves an empty row", "abcd\r\nef", 4, {"abcd", "    ", "ef  "}},
      {"TAB goes to the next stop of 8", "a\tb\tc", 20, {"a       b       c   "}},
      {"TAB from a stop goes to the next one", "abcdefgh\tX", 20, {"abcdefgh        X   "}},
      {"TAB near the end stops at the last column", "abcdefghij\tX", 12, {"abcdefghij X"}},
      {"control bytes are glyphs", std::string("\x01\x07\x08\x7f", 4), 4, {"\x01\x07\x08\x7f"}},
      {"NUL is glyph 0", std::string("a\0b", 3), 3, {std::string("a\0b", 3)}},
      {"SUB ends the art", "ab\x1a" "cd", 4, {"ab  "}},
      {"ESC not followed by [ is dropped", "a\x1b" "bc", 4, {"abc "}},
      {"an unknown final byte ends the sequence", "\x1b[6nABC", 4, {"ABC "}},
      {"a private unknown sequence ends at its final", "\x1b[?25lAB", 4, {"AB  "}},
      {"a control byte inside a sequence ends it", "\x1b[3\nAB", 4, {"    ", "AB  "}},
      {"cursor forward", "a\x1b[2Cb", 6, {"a  b  "}},
      {"cursor forward without a count moves one", "a\x1b[Cb", 4, {"a b "}},
      {"cursor forward stops at the last column", "\x1b[80CXY", 80,
       {std::string(79, ' ') + "X", "Y" + std::string(79, ' ')}},
      {"cursor back stops at column 0", "ab\x1b[9DX", 4, {"Xb  "}},
      {"cursor up stops at row 0", "a\r\nb\x1b[5AX", 4, {"aX  ", "b   "}},
      {"cursor down", "a\x1b[2BX", 4, {"a   ", "    ", " X  "}},
      {"position is 1-based row;column", "\x1b[2;3HX", 4, {"    ", "  X "}},
      {"position with f", "\x1b[2;3fX", 4, {"    ", "  X "}},
      {"position with missing numbers is 1", "ab\x1b[HX\x1b[;2HY", 4, {"XY  "}},
      {"position past the last column stops there", "\x1b[1;99HX", 4, {"   X"}},
      {"save and restore", "a\x1b[s\x1b[3;3Hb\x1b[uc", 4, {"ac  ", "    ", "  b "}},
      {"clear leaves only what follows it", "abc\r\ndef\x1b[2Jxy", 4, {"xy  "}},
      {"clear homes the cursor", "\x1b[3;3Hz\x1b[2Jq", 4, {"q   "}},
      {"erase to the line's end", "abcd\x1b[1;2H\x1b[K", 4, {"a   "}},
      {"erase the line's start", "abcd\x1b[1;2H\x1b[1K", 4, {"  cd"}},
      {"erase the whole line", "abcd\x1b[1;2H\x1b[2K", 4, {"    "}},
      {"erase to the end of the display", "ab\r\ncd\r\nef\x1b[2;2H\x1b[J", 4, {"ab  ", "c   "}},
      {"moves that print nothing add no rows", "a\x1b[5B\x1b[9C", 4, {"a   "}},
      {"newlines that print nothing add no rows", "a\r\n\r\n\r\n", 4, {"a   "}},
      {"wrap off keeps overwriting the last column", "\x1b[?7labcdef", 4, {"abcf"}},
      {"wrap off then on again", "\x1b[?7labcde\x1b[?7hfg", 4, {"abcf", "g   "}},
      {"colour codes print nothing", "\x1b[1;31;44mab\x1b[0m", 4, {"ab  "}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.columns = c.columns;
    const ParseResult r = parse_as(Format::ansi, c.input, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    ASSERT_EQ(r.canvas.width, c.columns);
    ASSERT_EQ(r.canvas.height, static_cast<int>(c.rows.size()));
    for (int y = 0; y < r.canvas.height; ++y) EXPECT_EQ(row_text(r.canvas, y), c.rows[y]) << "row " << y;
    EXPECT_FALSE(r.cut);
  }
}

TEST(SceneAnsi, WidthIsSaucesOrEightyOrTheCallers) {
  SauceFields f;
  f.tinfo1 = 132;
  EXPECT_EQ(parse(with_sauce("x", f)).canvas.width, 132);
  f.tinfo1 = 0;
  EXPECT_EQ(parse(with_sauce("x", f)).canvas.width, 80);
  EXPECT_EQ(parse("x").canvas.width, 80);
  Options options;
  options.columns = 40;
  f.tinfo1 = 132;
  EXPECT_EQ(parse(with_sauce("x", f), options).canvas.width, 40);
}

TEST(SceneAnsi, ArtWithNoGlyphIsNoPicture) {
  for (const std::string& input : {std::string("\x1b[0m\x1b[2J"), std::string("\r\n\r\n"), std::string("\x1a" "abc")}) {
    const ParseResult r = parse_as(Format::ansi, input);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failure.why, Why::empty);
    EXPECT_TRUE(r.canvas.cells.empty());
  }
  EXPECT_EQ(parse("").failure.why, Why::empty);
}

struct ColourCase {
  const char* name;
  std::string input;  // the cell of interest is the last glyph, 'X'
  Ice ice;
  std::uint32_t fg, bg;
  bool blink;
};

TEST(SceneAnsi, ColoursAreWhatTheArtistSaw) {
  const std::string& e = csi;
  const ColourCase cases[] = {
      {"default light grey on black", "X", Ice::automatic, 0xAAAAAA, 0x000000, false},
      {"30-37 in ANSI order", e + "31mX", Ice::automatic, 0xAA0000, 0x000000, false},
      {"34 is blue", e + "34mX", Ice::automatic, 0x0000AA, 0x000000, false},
      {"33 is brown", e + "33mX", Ice::automatic, 0xAA5500, 0x000000, false},
      {"bold brightens", e + "1;31mX", Ice::automatic, 0xFF5555, 0x000000, false},
      {"bold after the colour", e + "31;1mX", Ice::automatic, 0xFF5555, 0x000000, false},
      {"bold twice brightens once", e + "1;31m" + e + "1mX", Ice::automatic, 0xFF5555, 0x000000, false},
      {"bold black is dark grey", e + "1;30mX", Ice::automatic, 0x555555, 0x000000, false},
      {"22 ends bold", e + "1;31;22mX", Ice::automatic, 0xAA0000, 0x000000, false},
      {"0 resets everything", e + "1;5;7;31;44;0mX", Ice::automatic, 0xAAAAAA, 0x000000, false},
      {"empty SGR resets", e + "1;31m" + e + "mX", Ice::automatic, 0xAAAAAA, 0x000000, false},
      {"40-47 backgrounds", e + "42mX", Ice::automatic, 0xAAAAAA, 0x00AA00, false},
      {"39 and 49 are the defaults", e + "31;44;39;49mX", Ice::automatic, 0xAAAAAA, 0x000000, false},
      {"blink without iCE: dark background, blinking", e + "5;41mX", Ice::automatic, 0xAAAAAA, 0xAA0000, true},
      {"25 ends blink", e + "5;41;25mX", Ice::automatic, 0xAAAAAA, 0xAA0000, false},
      {"blink under iCE is a bright background", e + "5;41mX", Ice::on, 0xAAAAAA, 0xFF5555, false},
      {"?33h turns iCE on", e + "?33h" + e + "5;41mX", Ice::automatic, 0xAAAAAA, 0xFF5555, false},
      {"?33l turns it off", e + "?33h" + e + "?33l" + e + "5;41mX", Ice::automatic, 0xAAAAAA, 0xAA0000, true},
      {"a caller's choice beats ?33h", e + "?33h" + e + "5;41mX", Ice::off, 0xAAAAAA, 0xAA0000, true},
      {"invert swaps", e + "31;44;7mX", Ice::automatic, 0x0000AA, 0xAA0000, false},
      {"invert swaps the bright foreground", e + "1;31;44;7mX", Ice::automatic, 0x0000AA, 0xFF5555, false},
      {"27 ends invert", e + "31;44;7;27mX", Ice::automatic, 0xAA0000, 0x0000AA, false},
      {"90-97 bright foregrounds", e + "92mX", Ice::automatic, 0x55FF55, 0x000000, false},
      {"100-107 bright backgrounds", e + "104mX", Ice::automatic, 0xAAAAAA, 0x5555FF, false},
      {"256 colours: the cube", e + "38;5;196mX", Ice::automatic, 0xFF0000, 0x000000, false},
      {"256 colours: a cube middle", e + "38;5;110mX", Ice::automatic, 0x87AFD7, 0x000000, false},
      {"256 colours: the greys", e + "38;5;232mX", Ice::automatic, 0x080808, 0x000000, false},
      {"256 colours: the last grey", e + "48;5;255mX", Ice::automatic, 0xAAAAAA, 0xEEEEEE, false},
      {"256 colours: the first 16 are VGA's in ANSI order", e + "38;5;1mX", Ice::automatic, 0xAA0000, 0x000000, false},
      {"256 colours: 9 is bright red", e + "48;5;9mX", Ice::automatic, 0xAAAAAA, 0xFF5555, false},
      {"24-bit foreground", e + "38;2;1;2;3mX", Ice::automatic, 0x010203, 0x000000, false},
      {"24-bit black is black", e + "31;44m" + e + "38;2;0;0;0;48;2;0;0;0mX", Ice::automatic, 0x000000,
       0x000000, false},
      {"24-bit then more codes", e + "48;2;200;100;50;31mX", Ice::automatic, 0xAA0000, 0xC86432, false},
      {"24-bit values saturate", e + "38;2;999;0;256mX", Ice::automatic, 0xFF00FF, 0x000000, false},
      {"PabloDraw foreground", e + "1;255;128;0tX", Ice::automatic, 0xFF8000, 0x000000, false},
      {"PabloDraw background", e + "0;1;2;3tX", Ice::automatic, 0xAAAAAA, 0x010203, false},
      {"PabloDraw needs exactly four numbers", e + "1;2;3t" + e + "1;1;2;3;4tX", Ice::automatic, 0xAAAAAA,
       0x000000, false},
      {"PabloDraw colour then SGR 0", e + "1;9;9;9t" + e + "0mX", Ice::automatic, 0xAAAAAA, 0x000000, false},
      {"colours carry across lines", e + "32mab\r\nX", Ice::automatic, 0x00AA00, 0x000000, false},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.ice = c.ice;
    const ParseResult r = parse_as(Format::ansi, c.input, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    int x = 0, y = 0;
    for (int yy = 0; yy < r.canvas.height; ++yy)
      for (int xx = 0; xx < r.canvas.width; ++xx)
        if (r.canvas.at(xx, yy).glyph == 'X') x = xx, y = yy;
    const auto& cell = r.canvas.at(x, y);
    ASSERT_EQ(cell.glyph, 'X');
    EXPECT_EQ(cell.fg, rgb(c.fg));
    EXPECT_EQ(cell.bg, rgb(c.bg));
    EXPECT_EQ(cell.blink, c.blink);
  }
}

TEST(SceneAnsi, SaucesIceFlagAndNinePixelCells) {
  SauceFields f;
  f.flags = 0x01 | 0x04;  // iCE, 9-pixel font
  const ParseResult r = parse(with_sauce(csi + "5;41mX", f));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.canvas.ice);
  EXPECT_EQ(r.canvas.cell_width, 9);
  EXPECT_EQ(r.canvas.at(0, 0).bg, rgb(0xFF5555));
  EXPECT_EQ(parse("X").canvas.cell_width, 8);
  // The ninth column repeats the eighth for the joining glyphs C0-DF only.
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xC4), 0x103);
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xDF), 0x103);
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xBF), 0x102);
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xE0), 0x102);
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0x100 + 0xC4), 0x103);
}

TEST(ScenePcboard, AtCodesSetColoursAndClear) {
  struct Case {
    const char* name;
    std::string input;
    std::string row0;
    std::uint32_t fg, bg;  // of cell 0
  };
  const Case cases[] = {
      {"@X sets background then foreground", "@X1FAB", "AB  ", 0xFFFFFF, 0x0000AA},
      {"backgrounds 8-15 are bright", "@XC0AB", "AB  ", 0x000000, 0xFF5555},
      {"lower-case hex", "@Xe1AB", "AB  ", 0x0000AA, 0xFFFF55},
      {"@CLS@ clears", "junk\r\nmore@CLS@ok", "ok  ", 0xAAAAAA, 0x000000},
      {"other @ stays a glyph", "a@b@", "a@b@", 0xAAAAAA, 0x000000},
      {"@X cut short stays text", "@X1", "@X1 ", 0xAAAAAA, 0x000000},
      {"ANSI codes also work", "\x1b[31mA", "A   ", 0xAA0000, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.columns = 4;
    const ParseResult r = parse_as(Format::pcboard, c.input, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(row_text(r.canvas, 0), c.row0);
    EXPECT_EQ(r.canvas.at(0, 0).fg, rgb(c.fg));
    EXPECT_EQ(r.canvas.at(0, 0).bg, rgb(c.bg));
    EXPECT_FALSE(r.canvas.at(0, 0).blink);
    EXPECT_TRUE(r.canvas.ice);
  }
}

// xterm's 256 colours as the scene draws them, asked for directly: the 16 VGA ones in ANSI's
// order (bright from 8 on), the 6 x 6 x 6 cube, the 24 greys; an index outside 0-255 is held there.
TEST(SceneColours, XtermsColoursAreVgasInAnsiOrderThenTheCubeThenTheGreys) {
  struct Case {
    int index;
    std::uint32_t rgb;
  };
  const Case cases[] = {
      {0, 0x000000},   {1, 0xAA0000},   {3, 0xAA5500},   {4, 0x0000AA},   {6, 0x00AAAA},  {7, 0xAAAAAA},
      {8, 0x555555},   {9, 0xFF5555},   {12, 0x5555FF},  {15, 0xFFFFFF},  {16, 0x000000}, {17, 0x00005F},
      {110, 0x87AFD7}, {196, 0xFF0000}, {231, 0xFFFFFF}, {232, 0x080808}, {255, 0xEEEEEE}, {-5, 0x000000},
      {300, 0xEEEEEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(consoleart::scene::xterm_colour(c.index), rgb(c.rgb));
  }
  // The VGA palette itself, in attribute order: brown, not dark yellow, at 6.
  EXPECT_EQ(consoleart::scene::vga_palette()[1], rgb(0x0000AA));
  EXPECT_EQ(consoleart::scene::vga_palette()[6], rgb(0xAA5500));
  EXPECT_EQ(consoleart::scene::vga_palette()[14], rgb(0xFFFF55));
}

}  // namespace
