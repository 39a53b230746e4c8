// The format choice by name, by force and by first bytes; REXPaint compositing against hand-made layers; the cells a header announces; and the no-cells message.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "art_format.hpp"
#include "read_art.hpp"
#include "test_files.hpp"

namespace consoleart {
namespace {

constexpr LoadLimits quick{std::chrono::milliseconds{3000}, 1, std::size_t{64} << 20, std::size_t{1} << 20};
constexpr CellLimit any_picture{2048, 2048};

std::vector<TCOD_ConsoleTile> cells(const TCODConsole& console) {
  return {console.get_data()->begin(), console.get_data()->end()};
}

TEST(FormatChoice, AscAnywhereThenAnEndInXpThenApf) {
  struct Case {
    const char* name;
    Format format;
  };
  const Case cases[] = {
      {"picture.asc", Format::asc},     {"picture.ASC", Format::apf},       {"picture.Asc", Format::apf},
      {"picture.apf", Format::apf},     {"notes.ascii", Format::asc},       {"x.asc.apf", Format::asc},
      {"dir.asc/picture.apf", Format::asc}, {"/home/me/art/picture.asc", Format::asc}, {".asc", Format::asc},
      {"asc", Format::apf},             {"picture.as", Format::apf},        {"picture_asc", Format::apf},
      {"-x.asc", Format::asc},          {"", Format::apf},                  {"art.xp", Format::xp},
      {"dir/art.xp", Format::xp},       {".xp", Format::xp},                {"art.XP", Format::apf},
      {"art.xp.apf", Format::apf},      {"art.xpm", Format::apf},           {"art.xp/picture", Format::apf},
      {"art.asc.xp", Format::asc},      {"xp", Format::apf},                {"/dev/stdin", Format::apf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_for(c.name), c.format);
    const Choice chosen = choose(c.name);
    EXPECT_EQ(chosen.format, c.format);
    EXPECT_FALSE(chosen.forced);
    // A forced format holds whatever the name says.
    for (const Format forced : {Format::asc, Format::apf, Format::xp}) {
      const Choice choice = choose(c.name, forced);
      EXPECT_EQ(choice.format, forced);
      EXPECT_TRUE(choice.forced);
    }
  }
  EXPECT_EQ(format_named("asc"), Format::asc);
  EXPECT_EQ(format_named("apf"), Format::apf);
  EXPECT_EQ(format_named("xp"), Format::xp);
  for (const char* word : {"", "ASC", "rexpaint", ".xp", "asc "}) EXPECT_EQ(format_named(word), std::nullopt) << word;
}

TEST(FormatChoice, EachFormatsFirstBytes) {
  EXPECT_EQ(format_of_bytes("ASCII-Paint v0.3\n"), Format::asc);
  EXPECT_EQ(format_of_bytes("RIFF\x60\x07"), Format::apf);
  EXPECT_EQ(format_of_bytes("\x1f\x8b\x08"), Format::xp);
  for (const std::string bytes : {"", "ASCII", "RIF", "\x1f", "\x89PNG", "riff", " ASCII-Paint"}) {
    EXPECT_EQ(format_of_bytes(bytes), std::nullopt) << bytes;
  }
}

// Each sample's bytes under each kind of name: the name's loader first, as ever; when it gives no
// picture, the loader the first bytes call for; a forced format alone.
TEST(FormatChoice, EachFormatsContentsUnderEachKindOfName) {
  testing::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("art.ascii").c_str(), 0700), 0);
  struct Content {
    const char* sample;
    Format format;
  };
  const Content contents[] = {{"boxes.asc", Format::asc}, {"boxes.apf", Format::apf}, {"layers.xp", Format::xp}};
  const char* names[] = {"picture.asc", "PICTURE.ASC", "art.ascii/picture", "picture.apf", "picture.xp", "picture"};
  ::testing::internal::CaptureStdout();
  for (const Content& content : contents) {
    const std::string sample = testing::example_path(content.sample);
    TCODConsole direct(1, 1);
    ASSERT_TRUE(load(direct, sample.c_str(), content.format));
    for (const char* name : names) {
      SCOPED_TRACE(std::string{content.sample} + " as " + name);
      const std::string file = dir.file(name);
      testing::write_bytes(file, testing::read_bytes(sample));
      TCODConsole current(1, 1);
      const Art art = read_art(current, file, choose(file), any_picture, quick);
      ASSERT_EQ(art.result.end, LoadEnd::loaded) << reason(art.result, quick);
      EXPECT_EQ(art.format, content.format);
      EXPECT_EQ(cells(*art.result.picture), cells(direct));
      EXPECT_EQ(art.warning, "");
      // Forced: that loader alone.
      for (const Format forced : {Format::asc, Format::apf, Format::xp}) {
        SCOPED_TRACE(name_of(forced));
        const Art as_forced = read_art(current, file, choose(file, forced), any_picture, quick);
        EXPECT_EQ(as_forced.result.end == LoadEnd::loaded, forced == content.format) << reason(as_forced.result, quick);
        EXPECT_EQ(as_forced.format, forced);
      }
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A cell of a REXPaint layer: code, foreground, background.
struct XpCell {
  int code;
  TCOD_ColorRGB fg;
  TCOD_ColorRGB bg;
};
constexpr TCOD_ColorRGB magenta{255, 0, 255};

// Layers of width x height cells given row by row, as the file holds them (column by column).
std::string xp_file(int width, int height, const std::vector<std::vector<XpCell>>& layers) {
  std::vector<testing::XpLayer> xp;
  for (const auto& layer : layers) {
    std::string bytes;
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        const XpCell& cell = layer[static_cast<std::size_t>(y * width + x)];
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((cell.code >> shift) & 0xff));
        for (const std::uint8_t byte : {cell.fg.r, cell.fg.g, cell.fg.b, cell.bg.r, cell.bg.g, cell.bg.b}) {
          bytes.push_back(static_cast<char>(byte));
        }
      }
    }
    xp.push_back({width, height, bytes});
  }
  return testing::gzip(testing::xp_payload(static_cast<std::int32_t>(layers.size()), xp));
}

TEST(Compositing, AHigherCellCoversUnlessTransparentAndACellTransparentInEveryLayerIsBlack) {
  const TCOD_ColorRGB red{200, 0, 0}, blue{0, 0, 200}, green{0, 150, 0}, white{255, 255, 255}, grey{90, 90, 90};
  const XpCell clear{' ', white, magenta};
  // Row by row, 3 x 2: below, above.
  const std::vector<XpCell> below{{'A', red, blue}, {'B', white, green}, clear,
                                  {'C', red, green}, clear, clear};
  const std::vector<XpCell> above{{'X', white, grey}, clear, {'Z', red, magenta},
                                  clear, {'Y', blue, grey}, clear};
  testing::TempDir dir;
  const std::string file = dir.file("layers.xp");
  testing::write_bytes(file, xp_file(3, 2, {below, above}));

  // Built by hand: covered, shown through (glyph and all), transparent in both (black, code 0).
  const auto opaque = [](int code, TCOD_ColorRGB fg, TCOD_ColorRGB bg) {
    return TCOD_ConsoleTile{code, {fg.r, fg.g, fg.b, 255}, {bg.r, bg.g, bg.b, 255}};
  };
  const TCOD_ConsoleTile black{0, {0, 0, 0, 0}, {0, 0, 0, 0}};
  const std::vector<TCOD_ConsoleTile> expected{opaque('X', white, grey), opaque('B', white, green), black,
                                               opaque('C', red, green),  opaque('Y', blue, grey),   black};
  TCODConsole direct(1, 1);
  ASSERT_TRUE(load(direct, file.c_str(), Format::xp));
  ASSERT_EQ(direct.getWidth(), 3);
  ASSERT_EQ(direct.getHeight(), 2);
  EXPECT_EQ(cells(direct), expected);

  TCODConsole current(1, 1);
  const Art art = read_art(current, file, choose(file), any_picture, quick);
  ASSERT_EQ(art.result.end, LoadEnd::loaded);
  EXPECT_EQ(cells(*art.result.picture), expected);
  EXPECT_EQ(art.transparent_cells, (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 1}));

  // One layer with no transparent cell has no transparent cells to give.
  testing::write_bytes(file, xp_file(3, 2, {below}));
  const std::vector<XpCell> opaque_layer(6, XpCell{'O', white, grey});
  testing::write_bytes(file, xp_file(3, 2, {opaque_layer}));
  const Art plain = read_art(current, file, choose(file), any_picture, quick);
  ASSERT_EQ(plain.result.end, LoadEnd::loaded);
  EXPECT_TRUE(plain.transparent_cells.empty());
}

TEST(CellCount, WhatTheHeaderAnnouncesAndTheBytesHold) {
  const std::string asc = testing::read_bytes(testing::example_path("boxes.asc"));
  const std::string apf = testing::read_bytes(testing::example_path("boxes.apf"));
  const std::string xp = testing::gunzip(testing::read_bytes(testing::example_path("layers.xp")));
  constexpr std::int64_t boxes = 40 * 14;
  constexpr std::int64_t layers = 2 * 24 * 12;
  struct Case {
    const char* label;
    std::string bytes;
    Format format;
    CellCount count;
  };
  // .asc: 24 bytes of header, 9 a cell; .apf: 104 bytes before the cells, 7 a cell; .xp: 8 bytes,
  // then 8 a layer before its cells, 10 a cell.
  const Case cases[] = {
      {"whole .asc", asc, Format::asc, {true, boxes, boxes}},
      {".asc cut in its 20th cell", asc.substr(0, 24 + 9 * 19 + 4), Format::asc, {true, boxes, 19}},
      {".asc cut in its header", asc.substr(0, 10), Format::asc, {}},
      {"whole .apf", apf, Format::apf, {true, boxes, boxes}},
      {".apf cut after 13 cells", apf.substr(0, 104 + 7 * 13), Format::apf, {true, boxes, 13}},
      {".apf cut before its layer", apf.substr(0, 60), Format::apf, {true, boxes, 0}},
      {"whole .xp", testing::gzip(xp), Format::xp, {true, layers, layers}},
      {".xp cut in its second layer", testing::gzip(xp.substr(0, 8 + 8 + 288 * 10 + 8 + 5 * 10 + 3)), Format::xp,
       {true, layers, 288 + 5}},
      {".xp cut in its first layer's header", testing::gzip(xp.substr(0, 12)), Format::xp, {}},
      {".xp whose gzip stream is cut", testing::read_bytes(testing::example_path("layers.xp")).substr(0, 100),
       Format::xp, {true, layers, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CellCount count = count_cells(c.bytes, c.format);
    EXPECT_EQ(count.known, c.count.known);
    EXPECT_EQ(count.announced, c.count.announced);
    if (c.count.present >= 0) {
      EXPECT_EQ(count.present, c.count.present);
    } else {
      EXPECT_LT(count.present, count.announced);
    }
  }
}

TEST(CellCount, APictureFromAFileThatEndsEarlyComesWithOneWarning) {
  testing::TempDir dir;
  const std::string file = dir.file("cut.asc");
  testing::write_bytes(file, testing::read_bytes(testing::example_path("boxes.asc")).substr(0, 200));
  TCODConsole current(1, 1);
  const Art art = read_art(current, file, choose(file), any_picture, quick);
  ASSERT_EQ(art.result.end, LoadEnd::loaded);
  EXPECT_EQ(art.warning, "the file ends after 19 of the 560 cells its header announces");
}

TEST(NoCells, AHeaderOfNoCellsSaysSoInEachFormat) {
  testing::TempDir dir;
  std::string apf = testing::read_bytes(testing::example_path("charset.apf"));
  // The width and height in the .apf header: 16 and 16 as 32-bit little-endian numbers.
  const std::string sixteens("\x10\0\0\0\x10\0\0\0", 8);
  ASSERT_NE(apf.find(sixteens), std::string::npos);
  apf.replace(apf.find(sixteens), 8, std::string(8, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"none.asc", "ASCII-Paint v0.3\n0 0\n#"},
      {"negative.asc", "ASCII-Paint v0.3\n-1 -1\n#"},
      {"none.apf", apf},
      {"none.xp", testing::gzip(testing::xp_payload(1, {{0, 0, ""}}))},
      {"negative.xp", testing::gzip(testing::xp_payload(1, {{-2, 3, ""}}))},
  };
  ::testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    testing::write_bytes(file, c.bytes);
    TCODConsole current(1, 1);
    const Art art = read_art(current, file, choose(file), any_picture, quick);
    EXPECT_EQ(art.result.end, LoadEnd::no_cells) << reason(art.result, quick);
    EXPECT_EQ(reason(art.result, quick).rfind("the file holds no cells (its header gives ", 0), 0u)
        << reason(art.result, quick);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace consoleart
