// Hostile files: each ends with a picture or a reason, within the limits, whatever the bytes claim.
#include <cstddef>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "scene_test_files.hpp"

namespace {

using namespace scene_test;
using consoleart::scene::Format;
using consoleart::scene::Limits;
using consoleart::scene::Why;

struct HostileCase {
  const char* name;
  Format format;
  std::string bytes;
  Why failure;  // none: a picture is expected
  Why cut;
};

std::string xbin_bytes(unsigned w, unsigned h, unsigned flags, const std::string& rest) {
  return xbin_header(w, h, 16, flags) + rest;
}

std::vector<HostileCase> hostile_cases() {
  std::vector<HostileCase> cases;
  const Limits limits;
  const int rows_at_80 = static_cast<int>(limits.max_cells / 80);
  auto add = [&](const char* name, Format f, std::string bytes, Why failure, Why cut = Why::none) {
    cases.push_back(HostileCase{name, f, std::move(bytes), failure, cut});
  };
  add("escape cut after ESC", Format::ansi, "ab\x1b", Why::none);
  add("escape cut after [", Format::ansi, "ab\x1b[", Why::none);
  add("escape cut inside numbers", Format::ansi, "ab\x1b[1;3", Why::none);
  add("escape cut at a private mark", Format::ansi, "ab\x1b[?", Why::none);
  {
    std::string many = "A\x1b[";
    for (int i = 0; i < 1000000; ++i) many += "1;";
    add("a million parameters", Format::ansi, many + "31mB", Why::none);
  }
  add("a huge number", Format::ansi, "A\x1b[" + std::string(100000, '9') + "CB", Why::none);
  add("ESC[2147483647B", Format::ansi, "A\x1b[2147483647BB", Why::none, Why::row_limit);
  add("ESC[2147483647A", Format::ansi, "A\x1b[2147483647AB", Why::none);
  add("CUP far off", Format::ansi, "A\x1b[2147483647;2147483647HB", Why::none, Why::row_limit);
  add("CUP far off then back", Format::ansi, "A\x1b[99999999H\x1b[HB", Why::none);
  add("CUP just inside the limit", Format::ansi, "A\x1b[" + std::to_string(rows_at_80) + ";1HB", Why::none);
  add("a million newlines", Format::ansi, "A" + std::string(1000000, '\n') + "B", Why::none, Why::row_limit);
  add("a million newlines and nothing after", Format::ansi, "A" + std::string(1000000, '\n'), Why::none);
  {
    // Control strings: skipped in one pass whatever their length, cut or not.
    const std::string four_mb(std::size_t{4} << 20, 'Q');
    add("a DCS of 4 MiB cut by the end", Format::ansi, "A\x1bP" + four_mb, Why::none);
    add("an APC of 4 MiB to ST", Format::ansi, "A\x1b_" + four_mb + "\x1b\\B", Why::none);
    add("an OSC of 4 MiB to BEL", Format::ansi, "A\x1b]0;" + four_mb + "\x07" "B", Why::none);
    std::string starts = "A", empties = "A", pairs = "\x1b]4;";
    for (int i = 0; i < 1000000; ++i) starts += "\x1b]";
    for (int i = 0; i < 1000000; ++i) empties += "\x1b]\x07";
    for (int i = 0; i < 200000; ++i) pairs += "1;rgb:ff/ff/ff;";
    add("a million OSCs, each ended by the next", Format::ansi, starts, Why::none);
    add("a million empty OSCs", Format::ansi, empties + "B", Why::none);
    add("OSC 4 of 200000 pairs", Format::ansi, pairs + "\x07" "A", Why::none);
    add("OSC 4 of a colour of 100000 digits", Format::ansi, "\x1b]4;1;rgb:" + std::string(100000, 'f') + "\x07" "A",
        Why::none);
    add("OSC 4 of a # colour of 100000 digits", Format::ansi, "\x1b]4;1;#" + std::string(100000, 'f') + "\x07" "A",
        Why::none);
    add("OSC 4 of an index of 100000 digits", Format::ansi, "\x1b]4;" + std::string(100000, '9') + ";#fff\x07" "A",
        Why::none);
    add("an OSC number of 100000 digits", Format::ansi, "\x1b]" + std::string(100000, '9') + ";x\x07" "A", Why::none);
    add("ESC ] P at the very end", Format::ansi, "A\x1b]P", Why::none);
    add("ESC ] P and an index at the very end", Format::ansi, "A\x1b]Pf", Why::none);
    add("only a control string", Format::ansi, "\x1bPq#0;2;0;0;0#0~~", Why::empty);
    add("a control string in PCBoard", Format::pcboard, "A\x1bP@X1F@CLS@\x1b\\B", Why::none);
  }
  {
    SauceFields wide;
    wide.tinfo1 = 65535;
    add("SAUCE width 65535", Format::ansi, with_sauce("A", wide), Why::too_wide);
    wide.tinfo1 = 0;
    add("SAUCE width 0", Format::ansi, with_sauce("A", wide), Why::none);
    SauceFields comments;
    comments.comment_count = 255;
    add("a comment count of 255 with no comments", Format::ansi, with_sauce("A", comments), Why::none);
    SauceFields bin;
    bin.data_type = 5;
    bin.file_type = 255;
    add("BIN 510 wide, one cell", Format::bin, with_sauce("A\x07", bin), Why::none);
    add("BIN 510 wide, no cell", Format::bin, with_sauce("A", bin), Why::empty);
  }
  add("XBin 0 x 0", Format::xbin, xbin_bytes(0, 0, 0, "A\x07"), Why::empty);
  add("XBin 65535 x 65535", Format::xbin, xbin_bytes(65535, 65535, 0, "A\x07"), Why::too_wide);
  add("XBin 4096 x 65535", Format::xbin, xbin_bytes(4096, 65535, 0, "A\x07"), Why::too_large);
  add("XBin header only", Format::xbin, xbin_bytes(80, 25, 0, ""), Why::truncated);
  add("XBin cut header", Format::xbin, "XBIN\x1a\x10", Why::truncated);
  add("XBin cut palette", Format::xbin, xbin_bytes(80, 25, 0x01, std::string(20, '\0')), Why::truncated);
  add("XBin cut font", Format::xbin, xbin_bytes(80, 25, 0x02, std::string(100, '\0')), Why::truncated);
  add("XBin font 33 high", Format::xbin, xbin_header(1, 1, 33, 0) + "A\x07", Why::bad_header);
  add("XBin cells cut short", Format::xbin, xbin_bytes(4, 4, 0, "A\x07" "B\x07" "C"), Why::none,
      Why::data_short);
  add("XBin 4000 x 4000 with a few bytes", Format::xbin, xbin_bytes(4000, 4000, 0x04, "\xff" "A\x07"),
      Why::none, Why::data_short);
  add("XBin run past the row", Format::xbin, xbin_bytes(3, 2, 0x04, "\xc4" "A\x07"), Why::none,
      Why::data_short);
  add("XBin run past the picture", Format::xbin, xbin_bytes(3, 2, 0x04, "\xff" "A\x07" "\xff" "B\x07"),
      Why::none);
  add("XBin literal run past the file", Format::xbin, xbin_bytes(3, 2, 0x04, "\x3f" "A\x07" "B"), Why::none,
      Why::data_short);
  add("XBin run kinds cut at the end", Format::xbin, xbin_bytes(3, 2, 0x04, "\xc0" "A\x07" "\x41"), Why::none,
      Why::data_short);
  add("XBin 512 glyphs without a font", Format::xbin, xbin_bytes(2, 1, 0x10 | 0x04, "\x01" "A\x0f" "B\x08"),
      Why::none);
  {
    // IDF: runs of 65535 past any picture; stops at the cell limit.
    std::string cells;
    for (int i = 0; i < 400; ++i) cells += std::string("\x01\x00\xff\xff" "A\x07", 6);
    add("IDF runs of 65535", Format::idf,
        std::string("\x04" "1.4") + u16le(0) + u16le(0) + u16le(79) + u16le(0) + cells + std::string(4096 + 48, '\0'),
        Why::none, Why::row_limit);
    add("IDF run marker cut", Format::idf,
        std::string("\x04" "1.4") + u16le(0) + u16le(0) + u16le(79) + u16le(0) + std::string("\x01\x00\xff", 3) +
            std::string(4096 + 48, '\0'),
        Why::none);
    add("IDF width 65536", Format::idf,
        std::string("\x04" "1.4") + u16le(0) + u16le(0) + u16le(65535) + u16le(0) + "A\x07" +
            std::string(4096 + 48, '\0'),
        Why::too_wide);
    add("IDF without font and palette", Format::idf, std::string("\x04" "1.4") + std::string(20, '\0'),
        Why::truncated);
  }
  add("TundraDraw position near 2^31", Format::tundra,
      "\x18TUNDRA24A\x01" + u32be(0x7FFFFFFF) + u32be(0x7FFFFFFF) + "B", Why::none, Why::row_limit);
  add("TundraDraw column near 2^32", Format::tundra, "\x18TUNDRA24\x01" + u32be(0) + u32be(0xFFFFFFFF) + "B",
      Why::none);
  add("TundraDraw record cut", Format::tundra, "\x18TUNDRA24A\x06" "B\x00", Why::none, Why::data_short);
  add("TundraDraw only a header", Format::tundra, "\x18TUNDRA24", Why::empty);
  add("ADF header only", Format::adf, std::string(1 + 192 + 4096, '\0'), Why::empty);
  add("PCBoard @ at the very end", Format::pcboard, "AB@", Why::none);
  add("PCBoard @X at the very end", Format::pcboard, "AB@X", Why::none);
  return cases;
}

TEST(SceneHostile, EveryFileEndsWithAPictureOrAReason) {
  for (const HostileCase& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    const ParseResult r = parse_as(c.format, c.bytes);
    EXPECT_EQ(r.failure.why, c.failure) << r.failure.text;
    EXPECT_EQ(r.cut.why, c.cut) << r.cut.text;
    if (r.ok()) {
      EXPECT_GT(r.canvas.width, 0);
      EXPECT_GT(r.canvas.height, 0);
      EXPECT_EQ(r.canvas.cells.size(), static_cast<std::size_t>(r.canvas.width) * r.canvas.height);
      EXPECT_LE(r.canvas.cells.size(), Limits{}.max_cells);
      EXPECT_LE(r.canvas.width, Limits{}.max_columns);
      for (const auto& cell : r.canvas.cells) ASSERT_LT(cell.glyph, r.canvas.glyph_count());
    } else {
      EXPECT_FALSE(r.failure.text.empty());
      EXPECT_TRUE(r.canvas.cells.empty());
    }
    if (r.cut) {
      EXPECT_FALSE(r.cut.text.empty());
    }
  }
}

TEST(SceneHostile, WhatSurvivesTheHostileSequences) {
  // The text after a million parameters is kept; parameters past the first 32 are ignored (the
  // 31 at the end), the bold at the start is not.
  std::string many = "A\x1b[";
  for (int i = 0; i < 1000000; ++i) many += "1;";
  ParseResult r = parse_as(Format::ansi, many + "31mB");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(row_text(r.canvas, 0).substr(0, 2), "AB");
  EXPECT_EQ(r.canvas.at(1, 0).fg, rgb(0xFFFFFF));
  // The text after a 4 MiB control string is kept, and the last of 200000 palette pairs holds.
  r = parse_as(Format::ansi, "A\x1b_" + std::string(std::size_t{4} << 20, 'Q') + "\x1b\\B");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(row_text(r.canvas, 0).substr(0, 3), "AB ");
  std::string pairs = "\x1b]4;";
  for (int i = 0; i < 200000; ++i) pairs += "1;#000001;";
  r = parse_as(Format::ansi, pairs + "1;#123456\x07\x1b[31mX");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.canvas.at(0, 0).fg, rgb(0x123456));
  // A cursor that went far down and came back draws again.
  r = parse_as(Format::ansi, "A\x1b[99999999H\x1b[HB");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.canvas.height, 1);
  EXPECT_EQ(r.canvas.at(0, 0).glyph, 'B');
  // A glyph on the limit's last row is drawn.
  const int rows_at_80 = static_cast<int>(Limits{}.max_cells / 80);
  r = parse_as(Format::ansi, "A\x1b[" + std::to_string(rows_at_80) + ";1HB");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.canvas.height, rows_at_80);
  // The XBin's run past the row ends goes on into the next row; past the picture, it stops.
  r = parse_as(Format::xbin, xbin_bytes(3, 2, 0x04, "\xc4" "A\x07"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(row_text(r.canvas, 0), "AAA");
  EXPECT_EQ(row_text(r.canvas, 1), "AA ");
  // Smaller limits bind the same way.
  Options small;
  small.limits.max_cells = 800;
  r = parse_as(Format::ansi, "A" + std::string(20, '\n') + "B", small);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.canvas.height, 1);
  EXPECT_EQ(r.cut.why, Why::row_limit);
}

// Every parser over the same bytes, as a fuzz run gives them to each in turn (with a smaller cell
// limit, for many runs a second): each ends in a picture of its format whose cells fill its size,
// or in a reason; the sniff over them ends too.
TEST(SceneHostile, EveryParserOverTheSameBytesEndsInAPictureOrAReason) {
  constexpr Format formats[] = {Format::ansi, Format::pcboard, Format::bin,   Format::xbin,
                                Format::adf,  Format::idf,     Format::tundra};
  const std::string inputs[] = {"", "\x1b[", "XBIN\x1a\xff\xff\xff\xff\x00\x1f", "\x18TUNDRA24\x01",
                                std::string("\x04" "1.4") + std::string(5000, '\x01')};
  Options options;
  options.limits.max_cells = std::size_t{1} << 20;
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    const std::string& bytes = inputs[i];
    for (const Format format : formats) {
      SCOPED_TRACE("input " + std::to_string(i) + " as " + consoleart::scene::name_of(format));
      const ParseResult r = parse_as(format, bytes, options);
      if (r.ok()) {
        EXPECT_EQ(r.canvas.format, format);
        EXPECT_EQ(r.canvas.cells.size(), static_cast<std::size_t>(r.canvas.width) * r.canvas.height);
        EXPECT_LE(r.canvas.cells.size(), options.limits.max_cells);
      } else {
        EXPECT_FALSE(r.failure.text.empty());
        EXPECT_TRUE(r.canvas.cells.empty());
      }
    }
    const Format sniffed =
        consoleart::scene::sniff(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "x.ans");
    EXPECT_NE(sniffed, Format::unknown);
  }
}

}  // namespace
