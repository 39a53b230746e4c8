// Whole ANSI pictures as DOS editors and terminals save them, each against its plain twin.
#include <gtest/gtest.h>

#include "scene_pictures.hpp"
#include "scene_test_files.hpp"

namespace {

using namespace scene_test;
using consoleart::scene::Format;
using consoleart::scene::Wrap;

constexpr int columns = 80;

// A picture of a few rows as a DOS editor saves it: colours, blocks and shades, a full row left to
// wrap by itself, shorter ones ended by CR LF, a gap skipped with a cursor move. after[r] is put
// after row r's end (its CR LF, or a full row's last glyph); in_row[r] in the middle of row r.
std::string dos_rows(const std::vector<std::string>& after = {}, const std::vector<std::string>& in_row = {}) {
  const std::string& e = csi;
  const auto part = [](const std::vector<std::string>& parts, std::size_t row) {
    return row < parts.size() ? parts[row] : std::string();
  };
  std::string art = e + "0;1;33;44m" + std::string(columns / 2, '\xdb') + part(in_row, 0) +
                    std::string(columns / 2, '\xdb') + part(after, 0);                    // row 0, full
  art += e + "0;36m\xb0\xb1\xb2 shaded " + part(in_row, 1) + e + "5C" + e + "1;35mtext" + e + "0m\r\n" +
         part(after, 1);                                                                   // row 1
  art += e + "31;47m\xdc\xdf" + part(in_row, 2) + "\xdc\xdf" + e + "0m\r\n" + part(after, 2);  // row 2
  art += e + "32m" + std::string(columns - 1, '\xc4') + "\xbf" + part(after, 3);          // row 3, full
  art += "last" + part(in_row, 4) + " row";                                                 // row 4
  return art;
}

void expect_same_picture(const ParseResult& got, const ParseResult& want) {
  ASSERT_TRUE(got.ok()) << got.failure.text;
  ASSERT_TRUE(want.ok()) << want.failure.text;
  ASSERT_EQ(got.canvas.width, want.canvas.width);
  ASSERT_EQ(got.canvas.height, want.canvas.height);
  for (int y = 0; y < want.canvas.height; ++y) EXPECT_EQ(row_text(got.canvas, y), row_text(want.canvas, y)) << "row " << y;
  EXPECT_EQ(got.canvas.cells, want.canvas.cells);
}

// Control strings wherever a file may carry them (a title first, an image between rows, a
// hyperlink round a word, a terminal's private strings in a row, a string holding CR LF) draw
// nothing and move nothing: every row keeps its own glyphs and colours, and no row is added.
TEST(SceneSavedArt, ControlStringsLeaveEveryRowAsItWas) {
  const std::string st = "\x1b\\";
  const std::string plain = dos_rows();
  const std::string link = "\x1b]8;;https://16colo.rs/" + st;
  const struct {
    const char* name;
    std::string art;
  } cases[] = {
      {"a title first, to BEL", "\x1b]0;the title of the picture\x07" + plain},
      {"a title first, to ST", "\x1b]2;title" + st + plain},
      {"a sixel image between rows", dos_rows({"", "\x1bPq\"1;1;80;16#0;2;0;0;0#1~~~~-~~~~" + st})},
      {"an image after a full row", dos_rows({"\x1b_Gf=100,a=T;iVBORw0KGgo=" + st})},
      {"an image after the last full row", dos_rows({"", "", "", "\x1b_Ga=d" + st})},
      {"a hyperlink round a word", dos_rows({}, {"", link, "", "", link})},
      {"private strings in rows", dos_rows({}, {"\x1b^pm" + st, "", "\x1bXsos" + st})},
      {"a string holding CR, LF and TAB", dos_rows({"", "", "\x1b]1337;a\r\nb\tc\x07"})},
      {"palette sets of the colours they hold", "\x1b]4;1;rgb:aa/00/00\x07\x1b]P1aa0000\x1b]104\x07" + plain},
      {"every kind at once", dos_rows({"\x1bPx" + st, "\x1b]0;t\x07", "\x1b_y" + st},
                                      {"\x1b^z" + st, "\x1bXw" + st, link, "", "\x1b]8;;" + st})},
  };
  const ParseResult want = parse_as(Format::ansi, plain);
  ASSERT_TRUE(want.ok()) << want.failure.text;
  ASSERT_EQ(want.canvas.height, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_picture(parse_as(Format::ansi, c.art), want);
  }
}

// Rows of 80 glyphs each ended by CR LF, as terminals' art is saved (xterm's 256 or 24-bit colours,
// or UTF-8): a terminal's deferred wrap leaves no empty row between them; --wrap=dos draws them as
// DOS would, an empty row after each full one.
TEST(SceneSavedArt, TerminalRowsHaveNoEmptyRowsBetweenThemUnlessDosIsAsked) {
  constexpr int rows = 6;
  const auto terminal_art = [&](const std::string& before_each_cell, const std::string& glyph) {
    std::string art;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        std::string colour = before_each_cell;
        for (std::size_t at; (at = colour.find('#')) != std::string::npos;) colour.replace(at, 1, std::to_string((x * 3 + y * 7) % 200));
        art += colour + glyph;
      }
      art += "\x1b[0m\r\n";
    }
    return art;
  };
  const struct {
    const char* name;
    std::string art;
  } cases[] = {
      {"xterm's 256 colours", terminal_art("\x1b[38;5;#m\x1b[48;5;#m", "\xdf")},
      {"24-bit colours", terminal_art("\x1b[38;2;#;#;40m\x1b[48;2;10;#;#m", "\xdc")},
      {"UTF-8", terminal_art("\x1b[1;33m", "\xe2\x96\x80")},
      {"UTF-8 with a byte-order mark", "\xef\xbb\xbf" + terminal_art("", "\xe2\x96\x88")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult automatic = parse_as(Format::ansi, c.art);
    ASSERT_TRUE(automatic.ok()) << automatic.failure.text;
    ASSERT_EQ(automatic.canvas.height, rows);
    for (int y = 0; y < rows; ++y) EXPECT_EQ(row_text(automatic.canvas, y).find(' '), std::string::npos) << "row " << y;
    Options terminal;
    terminal.wrap = Wrap::terminal;
    expect_same_picture(parse_as(Format::ansi, c.art, terminal), automatic);

    Options dos;
    dos.wrap = Wrap::dos;
    const ParseResult dos_drawn = parse_as(Format::ansi, c.art, dos);
    ASSERT_TRUE(dos_drawn.ok()) << dos_drawn.failure.text;
    ASSERT_EQ(dos_drawn.canvas.height, 2 * rows - 1);
    for (int y = 0; y < dos_drawn.canvas.height; ++y) {
      if (y % 2 == 1) {
        EXPECT_EQ(row_text(dos_drawn.canvas, y), std::string(columns, ' ')) << "row " << y;
        continue;
      }
      for (int x = 0; x < columns; ++x) ASSERT_EQ(dos_drawn.canvas.at(x, y), automatic.canvas.at(x, y / 2)) << x << ", " << y;
    }
  }
}

// Files made on DOS (16 colours, bright ones by SGR 90-97 and 100-107 too, iCE, PabloDraw's 24-bit
// `t`, SAUCE, CP437) keep DOS's wrap: the automatic wrap draws what --wrap=dos draws, and a full
// row that an editor still ended by CR LF keeps the empty row after it that DOS showed.
TEST(SceneSavedArt, DosFilesDrawAsDosDrewThem) {
  const std::string& e = csi;
  SauceFields sauce;
  sauce.title = "dos";
  sauce.tinfo1 = columns;
  sauce.flags = 0x01;
  const struct {
    const char* name;
    std::string art;
    int rows;
  } cases[] = {
      {"the editor's picture", dos_rows(), 5},
      {"a full row ended by CR LF", e + "1;37;41m" + std::string(columns, '\xb2') + "\r\n" + e + "0mnext", 3},
      {"bright colours by 90-97 and 100-107", e + "93;104m" + std::string(columns, '\xdb') + "\r\nx", 3},
      {"PabloDraw's 24-bit colours", e + "1;255;128;0t" + e + "0;0;0;64t" + std::string(columns, '\xdc') + "\r\nx", 3},
      {"iCE backgrounds by SAUCE", with_sauce(e + "5;44m" + std::string(columns, ' ') + "\r\nx", sauce), 3},
      {"CP437 above 0x7F that is no UTF-8", std::string(columns, '\xc4') + "\r\n\xc9\xcd\xbb", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult automatic = parse_as(Format::ansi, c.art);
    ASSERT_TRUE(automatic.ok()) << automatic.failure.text;
    EXPECT_EQ(automatic.canvas.height, c.rows);
    Options dos;
    dos.wrap = Wrap::dos;
    expect_same_picture(automatic, parse_as(Format::ansi, c.art, dos));
  }
}

// The samples of examples/ written as DOS text (sunset.ans, bulletin.pcb) draw what DOS's wrap
// draws; tall.ans, whose 24-bit colours choose a terminal's wrap, has no CR LF after its full
// rows, so that both wraps draw it alike.
TEST(SceneSavedArt, TheSamplesDrawWhatEitherWrapDraws) {
  const struct {
    const char* name;
    Format format;
    int rows;
    std::vector<Wrap> alike;  // the wraps that draw what the automatic one draws
  } samples[] = {{"sunset.ans", Format::ansi, 25, {Wrap::dos}},
                 {"bulletin.pcb", Format::pcboard, 14, {Wrap::dos}},
                 {"tall.ans", Format::ansi, 320, {Wrap::dos, Wrap::terminal}}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    const examplegen::SceneSample* found = nullptr;
    for (const examplegen::SceneSample& s : examplegen::scene_samples()) {
      if (s.file_name == sample.name) found = &s;
    }
    ASSERT_NE(found, nullptr);
    const ParseResult automatic = parse_as(sample.format, found->bytes);
    ASSERT_TRUE(automatic.ok()) << automatic.failure.text;
    EXPECT_EQ(automatic.canvas.height, sample.rows);
    for (const Wrap wrap : sample.alike) {
      SCOPED_TRACE(wrap == Wrap::dos ? "dos" : "terminal");
      Options options;
      options.wrap = wrap;
      expect_same_picture(parse_as(sample.format, found->bytes, options), automatic);
    }
  }
}

// A picture saved as UTF-8 for a terminal (box drawing, blocks and shades as Unicode, every row
// ended by CR LF, with or without a byte-order mark) draws the cells of its CP437 twin saved on
// DOS (full rows left to wrap).
TEST(SceneSavedArt, Utf8PicturesDrawTheCellsOfTheirDosTwins) {
  struct Glyph {
    char cp437;
    const char* utf8;
  };
  const Glyph frame[] = {{'\xc9', "\u2554"}, {'\xcd', "\u2550"}, {'\xbb', "\u2557"}, {'\xba', "\u2551"},
                         {'\xc8', "\u255a"}, {'\xbc', "\u255d"}};
  const Glyph fill[] = {{'\xb0', "\u2591"}, {'\xb1', "\u2592"}, {'\xb2', "\u2593"}, {'\xdb', "\u2588"},
                        {'\xdc', "\u2584"}, {'\xdf', "\u2580"}, {'\xf9', "\u2219"}, {'\x82', "\u00e9"}};
  constexpr int rows = 8;
  std::string dos, utf8;
  for (int y = 0; y < rows; ++y) {
    const std::string colour = csi + "0;" + (y % 2 ? "1;" : "") + "3" + std::to_string(1 + y % 7) + ";4" + std::to_string(y % 8) + "m";
    dos += colour;
    utf8 += colour;
    for (int x = 0; x < columns; ++x) {
      const bool top = y == 0, bottom = y == rows - 1, side = x == 0 || x == columns - 1;
      const Glyph& g = top ? frame[x == 0 ? 0 : x == columns - 1 ? 2 : 1]
                       : bottom ? frame[x == 0 ? 4 : x == columns - 1 ? 5 : 1]
                       : side ? frame[3]
                              : fill[(x / 3 + y) % 8];
      dos += g.cp437;
      utf8 += g.utf8;
    }
    utf8 += csi + "0m\r\n";
  }
  const ParseResult want = parse_as(Format::ansi, dos);
  ASSERT_TRUE(want.ok()) << want.failure.text;
  ASSERT_EQ(want.canvas.height, rows);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"without a mark", utf8}, {"with a mark", "\xef\xbb\xbf" + utf8}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    expect_same_picture(parse_as(Format::ansi, file.bytes), want);
  }
}

}  // namespace
