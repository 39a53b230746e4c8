// ANSI and PCBoard text: where glyphs land and the colours their codes give, xterm's 256 too.
#include <gtest/gtest.h>

#include "scene_test_files.hpp"

namespace {

using namespace scene_test;
using consoleart::scene::Format;
using consoleart::scene::Ice;
using consoleart::scene::Why;
using consoleart::scene::Wrap;

// Feeds short ANSI and PCBoard texts to the scene parser and checks the canvas that comes back:
// its size, where each glyph lands, its colours and its blink. Most tests are tables run in a
// loop, with SCOPED_TRACE naming the case that failed. parse_as is told the format, while parse is
// given only bytes and options, and with_sauce adds a SAUCE record where one should steer the
// outcome. Expected rows are written out to the full canvas width, so cells that should stay
// untouched are checked as well.
struct LayoutCase {
  const char* name;
  std::string input;
  int columns;
  std::vector<std::string> rows;  // the glyphs of every row, ' ' for an untouched cell
};

// Wrap is left at its default here, so a full row moves the cursor on at once. With 4 columns
// "abcd" leaves the cursor at the start of row 1, and the CR LF after it goes on to row 2, which
// is why row 1 is expected empty.
TEST(SceneAnsi, GlyphsLandWhereTheArtistPutThem) {
  // Inputs holding a NUL are built with an explicit length, as a plain literal would end there.
  // Some literals are split, as in "ab\x1a" "cd", because c and d are hex digits and would join
  // the escape. For the TAB near the end, the next stop after column 10 is 16, past a width of 12,
  // so X lands in column 11.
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
    // ASSERT leaves the whole test, so a parse that failed is reported with its own text and its
    // canvas is not read below.
    ASSERT_TRUE(r.ok()) << r.failure.text;
    ASSERT_EQ(r.canvas.width, c.columns);
    // The height must match before the rows are compared: the loop runs over the canvas's rows and
    // uses the same index in c.rows, so a taller canvas would read past the end of the vector.
    ASSERT_EQ(r.canvas.height, static_cast<int>(c.rows.size()));
    for (int y = 0; y < r.canvas.height; ++y) EXPECT_EQ(row_text(r.canvas, y), c.rows[y]) << "row " << y;
    // Art that stops early at SUB, or that erases what it drew, still counts as complete and must
    // not set cut.
    EXPECT_FALSE(r.cut);
  }
}

// DCS, OSC, APC, PM and SOS strings run to ST (ESC \\), an OSC to BEL too, and are never drawn.
TEST(SceneAnsi, ControlStringsAreNeverDrawn) {
  // Two bytes, ESC and a backslash. The cases check that both are consumed, since a backslash left
  // over would show up as a glyph in the expected row.
  const std::string st = "\x1b\\";
  // An ESC inside a string closes it and may open the next sequence: in "a ESC ]0;t ESC [2Cb" the
  // title is dropped, the cursor goes from column 1 to 3 and b lands there. ESC ] P has no
  // terminator. It takes seven hex digits, so in "P1123456b" the b is text although it is a hex
  // digit too, and in "P12zb" the z ends it and is drawn.
  const LayoutCase cases[] = {
      {"DCS to ST", "a\x1bPq#0;2;0;0;0#0~~@@" + st + "b", 4, {"ab  "}},
      {"OSC to ST", "a\x1b]2;a title" + st + "b", 4, {"ab  "}},
      {"OSC to BEL", "a\x1b]0;a title\x07" "b", 4, {"ab  "}},
      {"APC to ST", "a\x1b_Gf=100;iVBORw0KGgo=" + st + "b", 4, {"ab  "}},
      {"PM to ST", "a\x1b^private" + st + "b", 4, {"ab  "}},
      {"SOS to ST", "a\x1bXstring" + st + "b", 4, {"ab  "}},
      {"BEL does not end a DCS", "a\x1bPxx\x07yy" + st + "b", 4, {"ab  "}},
      {"BEL does not end an APC, a PM or an SOS", "a\x1b_x\x07y" + st + "\x1b^x\x07y" + st + "\x1bXx\x07y" + st + "b",
       4, {"ab  "}},
      {"a string's CR, LF and TAB move nothing", "a\x1bP\r\n\t" + st + "b", 4, {"ab  "}},
      {"a DCS cut by the end is dropped", "ab\x1bPq#0;2;0;0;0#0~~", 4, {"ab  "}},
      {"an OSC cut by the end is dropped", "ab\x1b]4;1;rgb:ff/00/00", 4, {"ab  "}},
      {"a string cut after its introducer is dropped", "ab\x1b_", 4, {"ab  "}},
      {"a string cut inside its ST is dropped", "ab\x1bPxy\x1b", 4, {"ab  "}},
      {"an ESC inside a string ends it and starts the next sequence", "a\x1b]0;t\x1b[2Cb", 4, {"a  b"}},
      {"an ESC inside that starts no sequence is dropped", "a\x1bPxx\x1bqb", 4, {"aqb "}},
      {"a string inside a string", "a\x1bPx\x1b]0;y\x07" "b", 4, {"ab  "}},
      {"SUB inside a string ends the art", "a\x1b]0;t\x1a" "b", 4, {"a   "}},
      {"a lone ST is consumed", "a" + st + "b", 4, {"ab  "}},
      {"a string of 100000 bytes", "a\x1bP" + std::string(100000, 'Q') + st + "b", 4, {"ab  "}},
      {"C1 bytes stay glyphs", "\x90\x9d\x9c\x9f", 4, {"\x90\x9d\x9c\x9f"}},
      {"a hyperlink's text is drawn", "\x1b]8;;http://example.org/" + st + "link\x1b]8;;" + st + "!", 6, {"link! "}},
      {"a hyperlink with parameters, to BEL", "\x1b]8;id=7;https://e.org/?a=1;b\x07" "ab\x1b]8;;\x07" "c", 4, {"abc "}},
      {"an image's base64 is not drawn", "\x1b]1337;File=inline=1:iVBORw0KGgoAAAANSUhEUg==\x07X", 4, {"X   "}},
      {"OSC 4 draws nothing", "a\x1b]4;1;rgb:12/34/56\x07" "b", 4, {"ab  "}},
      {"ESC ] P draws nothing", "a\x1b]P1123456b", 4, {"ab  "}},
      {"ESC ] P ends at a byte that is no hex digit, which is text", "a\x1b]P12zb", 4, {"azb "}},
      {"ESC ] P cut by the end is dropped", "a\x1b]P12345", 4, {"a   "}},
      {"ESC ] R draws nothing", "a\x1b]Rb", 4, {"ab  "}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.columns = c.columns;
    const ParseResult r = parse_as(Format::ansi, c.input, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    ASSERT_EQ(r.canvas.width, c.columns);
    // A string whose CR, LF or payload leaked into the art would usually add a row or glyphs, so
    // the exact height is part of the check. It also keeps c.rows[y] in range.
    ASSERT_EQ(r.canvas.height, static_cast<int>(c.rows.size()));
    for (int y = 0; y < r.canvas.height; ++y) EXPECT_EQ(row_text(r.canvas, y), c.rows[y]) << "row " << y;
    // A string left open at the end of the input is dropped quietly and does not mark the result
    // as cut.
    EXPECT_FALSE(r.cut);
  }
}

// OSC 4 (xterm) and ESC ] P (the Linux console) set a palette colour from there on: cells drawn
// after them with that colour get the new one, cells before keep theirs.
TEST(SceneAnsi, PaletteStringsColourWhatFollows) {
  // A cell is looked up by its glyph, not its position, so a glyph listed here must occur exactly
  // once in the whole picture. The colours are written 0xRRGGBB.
  struct Expected {
    char glyph;
    std::uint32_t fg, bg;
  };
  // The colour notations scale differently. In rgb:f/8000/0 each component is a fraction of its
  // own range, so f becomes FF and 8000 becomes 80. In the # form the digits are the top bits:
  // #f80 gives F0, 80, 00, and #123456789abc keeps 12, 56 and 9A.
  struct Case {
    const char* name;
    std::string input;
    std::vector<Expected> cells;
  };
  const std::string& e = csi;
  const std::string st = "\x1b\\";
  // Each case draws a glyph before or after the palette changes, to show that a cell stores its
  // final colour and is not repainted later. The current colour does follow the change: after
  // "31mA" and a new colour 1, B gets the new red without another colour code. Pairs in one OSC 4
  // are read one by one, so a bad colour or an index such as 300 is skipped and the pairs after it
  // still count.
  const Case cases[] = {
      {"OSC 4 rgb: to ST", e + "31mA\x1b]4;1;rgb:12/34/56" + st + "B", {{'A', 0xAA0000, 0}, {'B', 0x123456, 0}}},
      {"OSC 4 #RRGGBB to BEL", e + "31mA\x1b]4;1;#aBcDeF\x07" "B", {{'A', 0xAA0000, 0}, {'B', 0xABCDEF, 0}}},
      {"the colour set stays for later cells", e + "31mA\x1b]4;1;#102030\x07" "B" + e + "0;31mC",
       {{'A', 0xAA0000, 0}, {'B', 0x102030, 0}, {'C', 0x102030, 0}}},
      {"set before the colour is chosen", "A\x1b]4;2;#0a0b0c\x07" + e + "32mB", {{'A', 0xAAAAAA, 0}, {'B', 0x0A0B0C, 0}}},
      {"xterm's numbers are in ANSI order: 4 is blue", e + "44mA\x1b]4;4;#000080\x07" "B",
       {{'A', 0xAAAAAA, 0x0000AA}, {'B', 0xAAAAAA, 0x000080}}},
      {"9 is bright red, which bold gives", e + "1;31mA\x1b]4;9;#010203\x07" "B", {{'A', 0xFF5555, 0}, {'B', 0x010203, 0}}},
      {"other colours are untouched", e + "32mA\x1b]4;1;#010203\x07" "B", {{'A', 0x00AA00, 0}, {'B', 0x00AA00, 0}}},
      {"several pairs in one string", "\x1b]4;1;#111111;2;rgb:22/22/22\x07" + e + "31mA" + e + "32mB",
       {{'A', 0x111111, 0}, {'B', 0x222222, 0}}},
      {"a 256-colour entry", e + "38;5;200mA\x1b]4;200;#0a0b0c\x07" "B", {{'A', 0xFF00D7, 0}, {'B', 0x0A0B0C, 0}}},
      {"rgb: of 1 and 4 digits a component", "\x1b]4;1;rgb:f/8000/0\x07" + e + "31mA", {{'A', 0xFF8000, 0}}},
      {"#RGB gives the top bits", "\x1b]4;1;#f80\x07" + e + "31mA", {{'A', 0xF08000, 0}}},
      {"#RRRRGGGGBBBB gives the top bits", "\x1b]4;1;#123456789abc\x07" + e + "31mA", {{'A', 0x12569A, 0}}},
      {"a colour it cannot read changes nothing",
       "\x1b]4;1;rgb:zz/00/00;1;?;1;red;1;#12345;1;rgb:12345/0/0;300;#ffffff\x07" + e + "31mA", {{'A', 0xAA0000, 0}}},
      {"a pair it cannot read leaves the next", "\x1b]4;1;bad;2;#123456\x07" + e + "32mA", {{'A', 0x123456, 0}}},
      {"a string ended by an ESC is not performed", "\x1b]4;1;#123456\x1b[31mA", {{'A', 0xAA0000, 0}}},
      {"OSC 104 resets a colour", "\x1b]4;1;#123456\x07" + e + "31mA\x1b]104;1\x07" "B",
       {{'A', 0x123456, 0}, {'B', 0xAA0000, 0}}},
      {"OSC 104 alone resets them all", "\x1b]4;1;#123456;2;#654321\x07\x1b]104\x07" + e + "31mA" + e + "32mB",
       {{'A', 0xAA0000, 0}, {'B', 0x00AA00, 0}}},
      {"ESC ] P sets colour n, in ANSI order", e + "31mA\x1b]P1123456B", {{'A', 0xAA0000, 0}, {'B', 0x123456, 0}}},
      {"ESC ] P with a hex letter: C is bright blue", "\x1b]Pc0a0B0c" + e + "1;34mA", {{'A', 0x0A0B0C, 0}}},
      {"ESC ] P of a background", e + "44mA\x1b]P4ff8000B", {{'A', 0xAAAAAA, 0x0000AA}, {'B', 0xAAAAAA, 0xFF8000}}},
      {"ESC ] P cut by a byte that is no hex digit", "\x1b]P112345z" + e + "31mA", {{'z', 0xAAAAAA, 0}, {'A', 0xAA0000, 0}}},
      {"ESC ] R resets the palette", e + "31m\x1b]P1123456A\x1b]RB", {{'A', 0x123456, 0}, {'B', 0xAA0000, 0}}},
      {"a hyperlink's text in its colours", e + "32m\x1b]8;;http://e.org/\x07L\x1b]8;;\x07", {{'L', 0x00AA00, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width is left at its default, as the glyphs are searched for and their column does not
    // matter.
    const ParseResult r = parse_as(Format::ansi, c.input);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    for (const Expected& want : c.cells) {
      SCOPED_TRACE(std::string("cell ") + want.glyph);
      int found = 0;
      for (int y = 0; y < r.canvas.height; ++y) {
        for (int x = 0; x < r.canvas.width; ++x) {
          const auto& cell = r.canvas.at(x, y);
          // The cast makes the comparison byte against byte, since plain char may be signed while
          // the cell's glyph is not.
          if (cell.glyph != static_cast<std::uint8_t>(want.glyph)) continue;
          ++found;
          EXPECT_EQ(cell.fg, rgb(want.fg));
          EXPECT_EQ(cell.bg, rgb(want.bg));
        }
      }
      // Zero would mean the colour checks above never ran for this glyph, and more than one would
      // mean that part of a control string had been drawn.
      EXPECT_EQ(found, 1);
    }
  }
  // PCBoard's @X colours (attribute order: 4 is red) come from the same palette.
  const ParseResult r = parse_as(Format::pcboard, "@X04A\x1b]P1102030@X04B");
  ASSERT_TRUE(r.ok()) << r.failure.text;
  EXPECT_EQ(r.canvas.at(0, 0).fg, rgb(0xAA0000));
  // Red is 1 in ANSI order and 4 in attribute order, so ESC ] P1 changes what @X04 gives. B gets
  // the new colour, and A, drawn before it, keeps the old one.
  EXPECT_EQ(r.canvas.at(1, 0).fg, rgb(0x102030));
}

// DOS moved the cursor on as soon as a glyph filled the last column; xterm waits for the next
// glyph, and CR, LF, a cursor move or an erase before it cancels the wrap.
TEST(SceneAnsi, WrapIsDosOrATerminalsByTheFile) {
  // The same few inputs come back under different wrap settings, so a difference in the rows can
  // only come from the setting or from the colours and characters the automatic choice looks at.
  struct Case {
    const char* name;
    std::string input;
    // With automatic the file decides: 24-bit colours, 256-colour codes or UTF-8 text select the
    // terminal's wrap, while the 16 colours and their bright forms keep the DOS one. The choice
    // holds from the first row even if the deciding colour comes late, so it has to be made before
    // anything is drawn.
    Wrap wrap;
    std::vector<std::string> rows;  // 4 columns
  };
  const std::string& e = csi;
  // Under the terminal's wrap "abcd" leaves the cursor on column 3 with the wrap pending. ESC[2D
  // then goes to column 1 and X gives "aXcd", while ESC[C has nowhere to go and X replaces the d.
  // Under the DOS wrap the cursor already stands at column 0 of the next row, so the same ESC[C
  // puts X in column 1 there.
  const Case cases[] = {
      {"dos: a full row then CR LF leaves an empty row", "abcd\r\nef", Wrap::dos, {"abcd", "    ", "ef  "}},
      {"terminal: a full row then CR LF leaves none", "abcd\r\nef", Wrap::terminal, {"abcd", "ef  "}},
      {"terminal: two full rows then CR LF", "abcdefgh\r\nij", Wrap::terminal, {"abcd", "efgh", "ij  "}},
      {"terminal: LF alone cancels the wrap", "abcd\nef", Wrap::terminal, {"abcd", "ef  "}},
      {"terminal: CR cancels the wrap and returns", "abcd\rXY", Wrap::terminal, {"XYcd"}},
      {"terminal: the next glyph takes the wrap", "abcdef", Wrap::terminal, {"abcd", "ef  "}},
      {"terminal: a colour keeps the wrap pending", "abcd" + e + "31mX", Wrap::terminal, {"abcd", "X   "}},
      {"terminal: cursor forward cancels the wrap", "abcd" + e + "CX", Wrap::terminal, {"abcX"}},
      {"terminal: cursor back moves from the last column", "abcd" + e + "2DX", Wrap::terminal, {"aXcd"}},
      {"terminal: cursor down from the last column", "abcd" + e + "BX", Wrap::terminal, {"abcd", "   X"}},
      {"terminal: cursor up cancels the wrap", "a\r\nbcde" + e + "AX", Wrap::terminal, {"a  X", "bcde"}},
      {"terminal: a position cancels the wrap", "abcd" + e + "1;1HX", Wrap::terminal, {"Xbcd"}},
      {"terminal: ESC[K erases the last column and cancels", "abcd" + e + "KX", Wrap::terminal, {"abcX"}},
      {"terminal: a restore cancels the wrap", e + "sabcd" + e + "uX", Wrap::terminal, {"Xbcd"}},
      {"terminal: wrap off keeps overwriting", e + "?7labcdef", Wrap::terminal, {"abcf"}},
      {"terminal: TAB cancels the wrap", "abcd\tX", Wrap::terminal, {"abcX"}},
      {"dos: cursor forward after a full row is on the next", "abcd" + e + "CX", Wrap::dos, {"abcd", " X  "}},
      {"dos: ESC[K after a full row", "abcd" + e + "KX", Wrap::dos, {"abcd", "X   "}},
      {"automatic: a plain DOS file wraps as DOS", "abcd\r\nef", Wrap::automatic, {"abcd", "    ", "ef  "}},
      {"automatic: 16 colours and bright ones are DOS's", e + "1;31;94;105mabcd\r\nef", Wrap::automatic,
       {"abcd", "    ", "ef  "}},
      {"automatic: 24-bit foreground", e + "38;2;1;2;3mabcd\r\nef", Wrap::automatic, {"abcd", "ef  "}},
      {"automatic: 24-bit background", e + "0;48;2;1;2;3mabcd\r\nef", Wrap::automatic, {"abcd", "ef  "}},
      {"automatic: 256-colour foreground", e + "38;5;200mabcd\r\nef", Wrap::automatic, {"abcd", "ef  "}},
      {"automatic: 256-colour background with colons", e + "48:5:17mabcd\r\nef", Wrap::automatic, {"abcd", "ef  "}},
      {"automatic: a colour late in the file decides from the start", "abcd\r\nef" + e + "38;5;1mg",
       Wrap::automatic, {"abcd", "efg "}},
      {"automatic: 38;5 outside an SGR is no colour", e + "38;5nabcd\r\nef", Wrap::automatic,
       {"abcd", "    ", "ef  "}},
      {"automatic: UTF-8 text", "abcd\r\n\xc3\xa9", Wrap::automatic, {"abcd", "\x82   "}},
      {"dos forced on a 24-bit file", e + "38;2;1;2;3mabcd\r\nef", Wrap::dos, {"abcd", "    ", "ef  "}},
      {"terminal forced on a plain file", "abcd\r\nef", Wrap::terminal, {"abcd", "ef  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.columns = 4;
    options.wrap = c.wrap;
    const ParseResult r = parse_as(Format::ansi, c.input, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    // The height alone tells the two wraps apart for "abcd", CR LF, "ef": three rows under DOS,
    // with an empty one between, and two under a terminal.
    ASSERT_EQ(r.canvas.height, static_cast<int>(c.rows.size()));
    for (int y = 0; y < r.canvas.height; ++y) EXPECT_EQ(row_text(r.canvas, y), c.rows[y]) << "row " << y;
  }
  // PCBoard is DOS text: its xterm colours do not change the wrap unless asked.
  Options options;
  // wrap keeps its default for the first parse. The ANSI cases with a 256-colour code get two rows
  // from the automatic choice, so three rows here show that PCBoard text is not judged by its
  // colours.
  options.columns = 4;
  const ParseResult pcb = parse_as(Format::pcboard, e + "38;5;1mabcd\r\nef", options);
  ASSERT_TRUE(pcb.ok()) << pcb.failure.text;
  EXPECT_EQ(pcb.canvas.height, 3);
  options.wrap = Wrap::terminal;
  // Nothing but options.wrap differs from the parse above, so the drop from 3 rows to 2 shows that
  // an explicit choice is honoured for PCBoard too.
  EXPECT_EQ(parse_as(Format::pcboard, e + "38;5;1mabcd\r\nef", options).canvas.height, 2);
}

// The same characters as UTF-8 (with a byte-order mark or without) and as CP437 bytes.
TEST(SceneAnsi, Utf8DrawsTheCellsOfItsCp437Twin) {
  // One glyph in both encodings: the byte that draws it in code page 437 and the UTF-8 text that
  // must draw the same one.
  struct Character {
    std::uint8_t code;
    const char* utf8;
  };
  // The list mixes characters of one, two and three UTF-8 bytes and includes pictures of control
  // codes such as 0x01. Codes like LF, CR, SUB and ESC must stay out of it, because their raw
  // bytes in the CP437 text would move the cursor, end the art or open a sequence instead of
  // drawing a glyph.
  const Character characters[] = {
      {'A', "A"},      {'~', "~"},      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x0E, "\u266B"}, {0x10, "\u25BA"},
      {0x18, "\u2191"}, {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x82, "\u00E9"}, {0x9E, "\u20A7"}, {0xB0, "\u2591"},
      {0xB2, "\u2593"}, {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xDF, "\u2580"}, {0xE1, "\u00DF"},
      {0xE3, "\u03C0"}, {0xF9, "\u2219"}, {0xFB, "\u221A"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  // The two texts are built in step, with the same colour codes and line ends, so they differ only
  // in how the characters are encoded.
  std::string cp437, utf8;
  for (int row = 0; row < 3; ++row) {
    // Each row in its colour, the characters in a different order.
    const std::string colour = csi + "1;3" + std::to_string(row + 1) + ";4" + std::to_string(row) + "m";
    cp437 += colour;
    utf8 += colour;
    for (std::size_t i = 0; i < std::size(characters); ++i) {
      // Row 0 steps through the list by 1, row 1 by 2 and row 2 by 3. The list has 23 entries,
      // which neither 2 nor 3 divides, so each row visits every character once. Row 1 starts with
      // entries 1, 3, 5. With a count divisible by 2 or 3, one of the rows would repeat some
      // characters and miss others.
      const Character& ch = characters[(i * (row + 1) + row) % std::size(characters)];
      cp437 += static_cast<char>(ch.code);
      utf8 += ch.utf8;
    }
    // A row ends after 23 glyphs, well short of the default 80 columns. That matters because the
    // UTF-8 text gets the terminal's wrap and the CP437 text the DOS one, and a full row before CR
    // LF would make the canvases differ in height.
    cp437 += "\r\n";
    utf8 += "\r\n";
  }
  const ParseResult want = parse_as(Format::ansi, cp437);
  ASSERT_TRUE(want.ok()) << want.failure.text;
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"without a mark", utf8}, {"with a mark", "\xef\xbb\xbf" + utf8}};
  // With the mark in front, the result must still equal the reference cell for cell, so the three
  // mark bytes may neither draw a glyph nor shift the first row.
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const ParseResult got = parse_as(Format::ansi, file.bytes);
    ASSERT_TRUE(got.ok()) << got.failure.text;
    ASSERT_EQ(got.canvas.width, want.canvas.width);
    ASSERT_EQ(got.canvas.height, want.canvas.height);
    // Compares whole cells, so the colours have to agree as well as the glyphs. The sizes are
    // asserted first, which makes a layout difference show up as a size and not as a long list of
    // cells.
    EXPECT_EQ(got.canvas.cells, want.canvas.cells);
  }
  // Every code's character, the pictures of the control codes too, draws that code's glyph.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const std::string text = consoleart::scene::cp437_to_utf8(std::string(1, static_cast<char>(code)));
    // The cast is needed where char is signed: a lead byte such as 0xC3 would be negative, compare
    // below 0x80 and skip the very codes this loop is for.
    if (static_cast<unsigned char>(text[0]) < 0x80) continue;  // ASCII reads as it always did
    const ParseResult r = parse_as(Format::ansi, "\xef\xbb\xbf" + text);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(r.canvas.at(0, 0).glyph, code);
  }
}

// A file with any invalid UTF-8, or whose SAUCE names a DOS font or format, is CP437: each byte a glyph.
TEST(SceneAnsi, InvalidUtf8OrADosSauceIsCp437) {
  // The input doubles as the expected text, since in CP437 each byte becomes one glyph of the same
  // value.
  struct Case {
    const char* name;
    std::string input;
  };
  // Every input also holds a valid é, bytes C3 A9, so it is the invalid part alone that must turn
  // the file into CP437. The last case puts that byte 5002 bytes in, which shows that the check
  // does not stop after the opening bytes.
  const Case cases[] = {
      {"a lone continuation byte", "\xc3\xa9\x80"},
      {"a lead byte then ASCII", "\xc3\xa9\xc3" "a"},
      {"a sequence cut by the end", "\xc3\xa9\xe2\x94"},
      {"an overlong form", "\xc3\xa9\xc0\xaf"},
      {"an overlong three-byte form", "\xc3\xa9\xe0\x80\xaf"},
      {"a surrogate", "\xc3\xa9\xed\xa0\x80"},
      {"past U+10FFFF", "\xc3\xa9\xf4\x90\x80\x80"},
      {"a byte no UTF-8 has", "\xc3\xa9\xff"},
      {"invalid after a mark: the mark is CP437 too", "\xef\xbb\xbf\xc3\xa9\xfe"},
      {"invalid far from the start", "\xc3\xa9" + std::string(5000, 'x') + "\x90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    // Wide enough to keep the longest input, 5003 bytes, on row 0, so one row can be compared with
    // the whole input. The column limit is set to the same value so that the width asked for lies
    // within it.
    options.columns = 8192;
    options.limits.max_columns = 8192;
    const ParseResult r = parse_as(Format::ansi, c.input, options);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    // The cut to the input's length drops the blank cells after it. Had the text been read as
    // UTF-8, the row would begin with the single glyph 0x82 instead of C3 A9.
    EXPECT_EQ(row_text(r.canvas, 0).substr(0, c.input.size()), c.input);
  }
  // é and a full block, five bytes in all. Read as CP437 they are five glyphs, and read as UTF-8
  // two, 0x82 and 0xDB, so the row shows which reading was chosen.
  const std::string valid = "\xc3\xa9\xe2\x96\x88";
  SauceFields vga;
  vga.font = "IBM VGA";
  SauceFields avatar;
  avatar.file_type = 5;
  // The control case: a SAUCE record with no DOS font or type set, which proves that a record by
  // itself does not rule out UTF-8.
  SauceFields plain;
  const struct {
    const char* name;
    SauceFields fields;
    std::string glyphs;
  } sauces[] = {
      {"an IBM VGA font", vga, valid},
      {"the Avatar type", avatar, valid},
      {"a record that names neither is UTF-8", plain, "\x82\xdb"},
  };
  for (const auto& c : sauces) {
    SCOPED_TRACE(c.name);
    // The format is given as ANSI, so the record's type can steer only the encoding here and not
    // which parser runs.
    const ParseResult r = parse_as(Format::ansi, with_sauce(valid, c.fields));
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(row_text(r.canvas, 0).substr(0, c.glyphs.size()), c.glyphs);
  }
  // PCBoard text is never UTF-8.
  const ParseResult pcb = parse_as(Format::pcboard, valid);
  // The same five bytes that gave two glyphs as ANSI give five here, with no SAUCE record to ask
  // for it.
  EXPECT_EQ(row_text(pcb.canvas, 0).substr(0, valid.size()), valid);
}

// The look that decides the encoding is bounded: an invalid byte past its first MiB no longer makes
// the file CP437, and is drawn as the stand-in.
TEST(SceneAnsi, TheLookAtTheEncodingIsBounded) {
  // Has to agree with the bound in the parser. If the parser looked further than this by more than
  // the 4096 bytes of margin below, it would meet the stray byte, take the file as CP437 and draw
  // every é as two glyphs.
  constexpr std::size_t look_bytes = std::size_t{1} << 20;
  constexpr int columns = 1024;
  // Rows of é (two bytes each) past the look, then a stray continuation byte and an é.
  std::string bytes;
  while (bytes.size() < look_bytes + 4096) bytes += "\xc3\xa9";
  // 0x80 cannot begin a UTF-8 character, so it is invalid by itself. The é behind it shows that
  // decoding picks up again at the next byte.
  bytes += "\x80\xc3\xa9";
  Options options;
  options.columns = columns;
  const ParseResult r = parse_as(Format::ansi, bytes, options);
  ASSERT_TRUE(r.ok()) << r.failure.text;
  // The loop adds two bytes at a time and the target is even, so it stops exactly there: 1052672
  // bytes are 526336 characters, plus the stray byte and the last é make 526338.
  const std::size_t characters = (look_bytes + 4096) / 2 + 2;
  // Rounds up to whole rows. 526336 characters fill 514 rows of 1024 and the last two start
  // another, so the canvas is 515 high.
  ASSERT_EQ(r.canvas.height, static_cast<int>((characters + columns - 1) / columns));
  const int last = static_cast<int>(characters - 1);
  EXPECT_EQ(r.canvas.at(0, 0).glyph, 0x82);
  // The stray byte is the last character but one, at column 0 of row 514. It takes one cell, and
  // the é follows in column 1.
  EXPECT_EQ(r.canvas.at((last - 1) % columns, (last - 1) / columns).glyph, 0xFE);
  EXPECT_EQ(r.canvas.at(last % columns, last / columns).glyph, 0x82);
}

// A character code page 437 lacks is drawn as its small square, 0xFE.
TEST(SceneAnsi, Utf8WithoutACp437GlyphGetsTheStandIn) {
  // glyphs is the start of the expected row, in CP437 bytes; the rest of the row is checked for
  // blanks.
  struct Case {
    const char* name;
    std::string input;
    std::string glyphs;
  };
  // A character takes one cell however many bytes it has: the three-byte euro sign and the
  // four-byte emoji each give a single FE. A combining accent is not merged with its letter and
  // takes a cell too. The literals are split before b, which is a hex digit and would otherwise
  // extend the escape.
  const Case cases[] = {
      {"the euro sign", "a\xe2\x82\xac" "b", "a\xfe" "b"},
      {"a four-byte emoji", "a\xf0\x9f\x98\x80" "b", "a\xfe" "b"},
      {"a C1 control", "a\xc2\x85" "b", "a\xfe" "b"},
      {"a combining accent", "e\xcc\x81", "e\xfe"},
      {"several in a row", "\xe2\x82\xac\xe2\x82\xac\xc3\xa9", "\xfe\xfe\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult r = parse_as(Format::ansi, c.input);
    ASSERT_TRUE(r.ok()) << r.failure.text;
    EXPECT_EQ(row_text(r.canvas, 0).substr(0, c.glyphs.size()), c.glyphs);
    EXPECT_EQ(row_text(r.canvas, 0).substr(c.glyphs.size()), std::string(80 - c.glyphs.size(), ' '));
  }
}

// Three sources of the width, strongest first: the caller's columns, a SAUCE tinfo1 that is not
// zero, and 80.
TEST(SceneAnsi, WidthIsSaucesOrEightyOrTheCallers) {
  SauceFields f;
  f.tinfo1 = 132;
  EXPECT_EQ(parse(with_sauce("x", f)).canvas.width, 132);
  // Zero in the record means that no width was given, so it falls back to 80 and does not produce
  // a canvas without columns.
  f.tinfo1 = 0;
  EXPECT_EQ(parse(with_sauce("x", f)).canvas.width, 80);
  EXPECT_EQ(parse("x").canvas.width, 80);
  Options options;
  options.columns = 40;
  // Set back to 132 so that the caller's 40 has a real SAUCE width to beat.
  f.tinfo1 = 132;
  EXPECT_EQ(parse(with_sauce("x", f), options).canvas.width, 40);
}

TEST(SceneAnsi, ArtWithNoGlyphIsNoPicture) {
  // Colours, a clear, line ends, text behind SUB, finished strings and one cut short each leave
  // the canvas without a glyph. Such art is an error with the reason empty, not a blank picture.
  for (const std::string& input : {std::string("\x1b[0m\x1b[2J"), std::string("\r\n\r\n"), std::string("\x1a" "abc"),
                                    std::string("\x1bPq#0~~\x1b\\\x1b]0;title\x07"), std::string("\x1b]0;cut short abc")}) {
    const ParseResult r = parse_as(Format::ansi, input);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failure.why, Why::empty);
    // A failed parse must not hand back cells, so a caller cannot mistake them for a picture.
    EXPECT_TRUE(r.canvas.cells.empty());
  }
  // No bytes at all give the same reason, here through parse, which has to cope with empty input
  // while no format has been named.
  EXPECT_EQ(parse("").failure.why, Why::empty);
}

// fg and bg are the colours as finally shown, 0xRRGGBB, after bold, invert and iCE have been
// applied, because that is what a canvas cell holds.
struct ColourCase {
  const char* name;
  std::string input;  // the cell of interest is the last glyph, 'X'
  // automatic lets the file turn iCE on or off with ?33h and ?33l; on and off are the caller's
  // choice and override it.
  Ice ice;
  std::uint32_t fg, bg;
  // Set only where blink is shown as blinking. Under iCE the same code 5 brightens the background,
  // so AA0000 becomes FF5555 and this stays false.
  bool blink;
};

TEST(SceneAnsi, ColoursAreWhatTheArtistSaw) {
  const std::string& e = csi;
  // Invert is applied after bold: "1;31;44;7" first makes the red FF5555, and that bright colour
  // becomes the background. 24-bit values above 255 are held there, so 38;2;999;0;256 is FF00FF.
  // In a PabloDraw code the first number picks the target, 1 for the foreground and 0 for the
  // background, and a code with three or five numbers is ignored.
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
    // If no X was drawn, this stays at cell 0 and the glyph check below stops the test before any
    // colour is compared.
    int x = 0, y = 0;
    // Searches the whole canvas because X is not always first: where colours carry across lines it
    // stands on row 1. A later X would replace an earlier one.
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

// The flags come from the SAUCE record alone. No options are passed, so iCE is left to the file,
// and the record has the same effect as ?33h in the art itself.
TEST(SceneAnsi, SaucesIceFlagAndNinePixelCells) {
  SauceFields f;
  f.flags = 0x01 | 0x04;  // iCE, 9-pixel font
  const ParseResult r = parse(with_sauce(csi + "5;41mX", f));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.canvas.ice);
  EXPECT_EQ(r.canvas.cell_width, 9);
  // Blink with a red background turns bright red, which shows that the flag reaches the colours
  // and not just the canvas's ice field.
  EXPECT_EQ(r.canvas.at(0, 0).bg, rgb(0xFF5555));
  EXPECT_EQ(parse("X").canvas.cell_width, 8);
  // The ninth column repeats the eighth for the joining glyphs C0-DF only.
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xC4), 0x103);
  // 0x81 has its first and eighth columns set. Shifted left to make room for a ninth it is 0x102,
  // and repeating the eighth column sets the lowest bit, giving 0x103. 0xDF is the last glyph to
  // get this, and 0xBF and 0xE0 lie just outside the range on either side.
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xDF), 0x103);
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xBF), 0x102);
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0xE0), 0x102);
  // Only the low eight bits of the glyph number decide, so 0x1C4 is treated like 0xC4.
  EXPECT_EQ(consoleart::scene::ninth_column_row(0x81, 0x100 + 0xC4), 0x103);
}

// Four columns keep the expected row short. The colours are read from cell 0, so each case must
// begin with the glyph whose colours it states.
TEST(ScenePcboard, AtCodesSetColoursAndClear) {
  struct Case {
    const char* name;
    std::string input;
    std::string row0;
    std::uint32_t fg, bg;  // of cell 0
  };
  // The first digit is the background and the second the foreground, both in attribute order: 1F
  // is white on blue, C0 black on bright red, E1 blue on yellow. A code without its second digit
  // is drawn as it stands, so "@X1" fills three cells.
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
    // Backgrounds 8 to 15 are real bright colours in PCBoard text, so nothing blinks and the
    // canvas reports iCE in every case, even where the colour came from an ANSI code.
    EXPECT_FALSE(r.canvas.at(0, 0).blink);
    EXPECT_TRUE(r.canvas.ice);
  }
}

// xterm's 256 colours as the scene draws them, asked for directly: the 16 VGA ones in ANSI's
// order (bright from 8 on), the 6 x 6 x 6 cube, the 24 greys; an index outside 0-255 is held there.
TEST(SceneColours, XtermsColoursAreVgasInAnsiOrderThenTheCubeThenTheGreys) {
  struct Case {
    // Signed, so that an index below zero can be passed: -5 is held at 0 and 300 at 255.
    int index;
    std::uint32_t rgb;
  };
  // A cube index is 16 + 36r + 6g + b. For 110 that leaves 94 = 2 * 36 + 3 * 6 + 4, so the levels
  // are 2, 3 and 4, which are 87, AF and D7. The greys start at 08 and rise by 10, so 255, the
  // 24th, is 8 + 23 * 10 = 238, or EE.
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
  // The two orders swap red and blue, so index 1 is blue here while xterm_colour(1) is red. Mixing
  // them up would exchange those colours throughout a picture.
  EXPECT_EQ(consoleart::scene::vga_palette()[6], rgb(0xAA5500));
  // The bright colours sit 8 above the dark ones, so 14 is the bright form of the brown at 6, and
  // it is yellow.
  EXPECT_EQ(consoleart::scene::vga_palette()[14], rgb(0xFFFF55));
}

}  // namespace
