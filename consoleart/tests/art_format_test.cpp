// The format choice, REXPaint's parse and compositing, the .xp layer loaders and cell counts.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "art_format.hpp"
#include "input.hpp"
#include "read_art.hpp"
#include "test_files.hpp"

namespace consoleart {
namespace {

constexpr LoadLimits quick{std::chrono::milliseconds{3000}, 1, std::size_t{64} << 20, std::size_t{1} << 20};
constexpr CellLimit any_picture{2048, 2048};

std::vector<TCOD_ConsoleTile> cells(const TCOD_Console& console) {
  return {console.begin(), console.end()};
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

// libtcod's three formats are read by libtcod's loaders (or ours in their place); the art scene's
// by its parser, under the scene's own name for the format.
TEST(FormatChoice, TheScenesFormatsAreTheScenesAndNeedNoLibtcod) {
  for (const Format format : every_format) {
    SCOPED_TRACE(name_of(format));
    const bool libtcods = format == Format::asc || format == Format::apf || format == Format::xp;
    EXPECT_EQ(is_scene(format), !libtcods);
    EXPECT_EQ(needs_libtcod(format), libtcods);
    if (libtcods) {
      EXPECT_EQ(scene_format(format), scene::Format::unknown);
    } else {
      EXPECT_STREQ(scene::name_of(scene_format(format)), name_of(format));
    }
  }
}

TEST(FormatChoice, EachFormatsFirstBytes) {
  EXPECT_EQ(format_of_bytes("ASCII-Paint v0.3\n"), Format::asc);
  EXPECT_EQ(format_of_bytes("RIFF\x60\x07"), Format::apf);
  EXPECT_EQ(format_of_bytes("\x1f\x8b\x08"), Format::xp);
  for (const std::string bytes : {"", "ASCII", "RIF", "\x1f", "\x89PNG", "riff", " ASCII-Paint"}) {
    EXPECT_EQ(format_of_bytes(bytes), std::nullopt) << bytes;
  }
  // A plain .xp file: version, layer count, first width and height, 32-bit little-endian each.
  const auto plain = [](std::int32_t version, std::int32_t layers, std::int32_t width, std::int32_t height) {
    return testing::xp_payload(layers, {{width, height, ""}}).replace(0, 4, testing::xp_payload(version, {}).substr(4, 4));
  };
  struct Case {
    const char* label;
    std::string bytes;
    bool xp;
  };
  const Case cases[] = {
      {"libtcod's version", plain(-1, 2, 80, 25), true},
      {"a small negative version", plain(-3, 1, 1, 1), true},
      {"the most layers", plain(-1, 64, 65535, 65535), true},
      {"no layer", plain(-1, 0, 80, 25), false},
      {"65 layers", plain(-1, 65, 80, 25), false},
      {"a version that is not small", plain(-70000, 1, 80, 25), false},
      {"a positive version", plain(1, 1, 80, 25), false},
      {"no width", plain(-1, 1, 0, 25), false},
      {"a huge height", plain(-1, 1, 80, 65536), false},
      {"cut before the height", plain(-1, 1, 80, 25).substr(0, 15), false},
      {"text in Latin-1", "\xff\xff\xff\xff and so on, and on", false},
      {"UTF-16 text", std::string("\xff\xfe" "A\0B\0C\0D\0E\0F\0G\0", 16), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(format_of_bytes(c.bytes), c.xp ? std::optional<Format>{Format::xp} : std::nullopt);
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
    tcod::ConsolePtr direct{TCOD_console_new(1, 1)};
    ASSERT_TRUE(testing::load_file(*direct, sample.c_str(), content.format));
    for (const char* name : names) {
      SCOPED_TRACE(std::string{content.sample} + " as " + name);
      const std::string file = dir.file(name);
      testing::write_bytes(file, testing::read_bytes(sample));
      tcod::ConsolePtr current{TCOD_console_new(1, 1)};
      const Art art = read_art(current, file, choose(file), any_picture, quick);
      ASSERT_EQ(art.result.end, LoadEnd::loaded) << reason(art.result, quick);
      EXPECT_EQ(art.format, content.format);
      EXPECT_EQ(cells(*art.result.picture), cells(*direct));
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
struct Cell {
  int code;
  TCOD_ColorRGB fg;
  TCOD_ColorRGB bg;
};
constexpr TCOD_ColorRGB magenta{255, 0, 255};

// Layers of width x height cells given row by row, as the file holds them (column by column);
// gzip as REXPaint writes it, or plain as other writers store the same bytes.
enum class Storage { gzip, plain };
std::string xp_file(int width, int height, const std::vector<std::vector<Cell>>& layers,
                    Storage storage = Storage::gzip) {
  std::vector<testing::XpLayer> xp;
  for (const auto& layer : layers) {
    std::string bytes;
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        const Cell& cell = layer[static_cast<std::size_t>(y * width + x)];
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((cell.code >> shift) & 0xff));
        for (const std::uint8_t byte : {cell.fg.r, cell.fg.g, cell.fg.b, cell.bg.r, cell.bg.g, cell.bg.b}) {
          bytes.push_back(static_cast<char>(byte));
        }
      }
    }
    xp.push_back({width, height, bytes});
  }
  const std::string payload = testing::xp_payload(static_cast<std::int32_t>(layers.size()), xp);
  return storage == Storage::gzip ? testing::gzip(payload) : payload;
}

TEST(Compositing, AHigherCellCoversUnlessTransparentAndACellTransparentInEveryLayerIsBlack) {
  const TCOD_ColorRGB red{200, 0, 0}, blue{0, 0, 200}, green{0, 150, 0}, white{255, 255, 255}, grey{90, 90, 90};
  const TCOD_ColorRGB near_magenta{255, 1, 255};
  const Cell clear{' ', white, magenta};
  // Row by row, 4 x 2: below, above. Only 255,0,255 is transparent: 255,1,255 and white cover.
  const std::vector<Cell> below{{'A', red, blue}, {'B', white, green}, clear, {'D', red, blue},
                                {'C', red, green}, clear, clear, {'E', blue, green}};
  const std::vector<Cell> above{{'X', white, grey}, clear, {'Z', red, magenta}, {'N', blue, near_magenta},
                                clear, {'Y', blue, grey}, clear, {'W', red, white}};

  // Built by hand: covered, shown through (glyph and all), transparent in both (black, code 0).
  const auto opaque = [](int code, TCOD_ColorRGB fg, TCOD_ColorRGB bg) {
    return TCOD_ConsoleTile{code, {fg.r, fg.g, fg.b, 255}, {bg.r, bg.g, bg.b, 255}};
  };
  const TCOD_ConsoleTile black{0, {0, 0, 0, 0}, {0, 0, 0, 0}};
  const std::vector<TCOD_ConsoleTile> expected{opaque('X', white, grey), opaque('B', white, green), black,
                                               opaque('N', blue, near_magenta), opaque('C', red, green),
                                               opaque('Y', blue, grey), black, opaque('W', red, white)};
  testing::TempDir dir;
  // Gzip and plain, each by its name and, under a name of no format, by its first bytes.
  for (const Storage storage : {Storage::gzip, Storage::plain}) {
    for (const char* name : {"layers.xp", "layers"}) {
      SCOPED_TRACE(std::string{storage == Storage::gzip ? "gzip " : "plain "} + name);
      const std::string file = dir.file(name);
      testing::write_bytes(file, xp_file(4, 2, {below, above}, storage));
      tcod::ConsolePtr direct{TCOD_console_new(1, 1)};
      ASSERT_TRUE(testing::load_file(*direct, file.c_str(), Format::xp));
      ASSERT_EQ(direct->w, 4);
      ASSERT_EQ(direct->h, 2);
      EXPECT_EQ(cells(*direct), expected);

      tcod::ConsolePtr current{TCOD_console_new(1, 1)};
      ::testing::internal::CaptureStdout();
      const Art art = read_art(current, file, choose(file), any_picture, quick);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      ASSERT_EQ(art.result.end, LoadEnd::loaded) << reason(art.result, quick);
      EXPECT_EQ(art.format, Format::xp);
      EXPECT_EQ(cells(*art.result.picture), expected);
      EXPECT_EQ(art.transparent_cells, (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 1, 0}));
      EXPECT_EQ(art.warning, "");
    }
  }

  // One layer with no transparent cell has no transparent cells to give.
  const std::string file = dir.file("layers.xp");
  const std::vector<Cell> opaque_layer(8, Cell{'O', white, grey});
  testing::write_bytes(file, xp_file(4, 2, {opaque_layer}));
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  const Art plain = read_art(current, file, choose(file), any_picture, quick);
  ASSERT_EQ(plain.result.end, LoadEnd::loaded);
  EXPECT_TRUE(plain.transparent_cells.empty());
}

// The parse keeps each layer as the file holds it, not only the composite.
TEST(XpParse, TheLayersAsTheFileHoldsThemGzipOrPlain) {
  const TCOD_ColorRGB red{200, 0, 0}, white{255, 255, 255};
  const std::vector<Cell> below{{'a', red, white}, {'b', red, white}, {'c', red, white}, {'d', red, white}, {'e', red, white}, {'f', red, white}};
  const std::vector<Cell> above{{'A', white, magenta}, {'B', white, red}, {'C', white, magenta},
                                {'D', white, red}, {'E', white, magenta}, {0x2550, white, red}};
  for (const Storage storage : {Storage::gzip, Storage::plain}) {
    SCOPED_TRACE(storage == Storage::gzip ? "gzip" : "plain");
    const XpPicture picture = parse_xp(xp_file(3, 2, {below, above}, storage));
    EXPECT_FALSE(picture.problem) << picture.problem.text;
    EXPECT_EQ(picture.compressed, storage == Storage::gzip);
    EXPECT_EQ(picture.version, -1);
    ASSERT_EQ(picture.layers.size(), 2u);
    for (const XpLayer& layer : picture.layers) {
      EXPECT_EQ(layer.width, 3);
      EXPECT_EQ(layer.height, 2);
      EXPECT_EQ(layer.cells.size(), 6u);
    }
    ASSERT_NE(picture.layers[0].at(2, 1), nullptr);
    EXPECT_EQ(picture.layers[0].at(2, 1)->code, 'f');
    EXPECT_EQ(picture.layers[1].at(2, 1)->code, 0x2550u);  // the code is 32 bits wide
    EXPECT_TRUE(is_transparent(*picture.layers[1].at(0, 0)));
    EXPECT_FALSE(is_transparent(*picture.layers[1].at(1, 0)));
    EXPECT_EQ(picture.layers[0].at(3, 0), nullptr);
    const CellCount count = picture.cells();
    EXPECT_TRUE(count.known);
    EXPECT_EQ(count.announced, 12);
    EXPECT_EQ(count.present, 12);
  }
}

// A file that gives no picture says why as a value, in the report; nothing is printed.
TEST(XpParse, ReasonsComeBackAsValues) {
  const std::string cell(10, '\x20');
  struct Case {
    const char* label;
    std::string payload;
    Why why;
    const char* text;
  };
  const Case cases[] = {
      {"too many layers", testing::xp_payload(65, {{1, 1, cell}}), Why::layer_count, "the file announces 65 layers"},
      {"no layer", testing::xp_payload(0, {}), Why::layer_count, "the file announces 0 layers"},
      {"a negative layer count", testing::xp_payload(-3, {}), Why::layer_count, "the file announces -3 layers"},
      {"a layer header cut", testing::xp_payload(2, {{1, 1, cell}}) + std::string(5, '\0'), Why::layer_header_cut,
       "the file ends before the header of layer 2 of 2"},
      {"a header cut", testing::xp_payload(1, {}).substr(0, 6), Why::header_cut, "the file ends inside its header"},
      {"layers of two sizes", testing::xp_payload(2, {{1, 1, cell}, {1, 2, cell + cell}}), Why::layers_differ,
       "its layers differ in size (1 x 1 and 1 x 2)"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    for (const Storage storage : {Storage::gzip, Storage::plain}) {
      SCOPED_TRACE(std::string{c.label} + (storage == Storage::gzip ? ", gzip" : ", plain"));
      const std::string bytes = storage == Storage::gzip ? testing::gzip(c.payload) : c.payload;
      const XpPicture picture = parse_xp(bytes);
      EXPECT_EQ(picture.problem.why, c.why);
      EXPECT_EQ(picture.problem.text, c.text);
      // Through the trial load, as the programs read it.
      const std::string file = dir.file("broken.xp");
      testing::write_bytes(file, bytes);
      tcod::ConsolePtr current{TCOD_console_new(1, 1)};
      ::testing::internal::CaptureStdout();
      const Art art = read_art(current, file, choose(file), any_picture, quick);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(art.result.end, LoadEnd::refused);
      EXPECT_EQ(art.result.reason.why, c.why);
      EXPECT_EQ(reason(art.result, quick), c.text);
    }
  }
  // A damaged gzip stream, with zlib's words for the damage.
  std::string damaged = testing::gzip(testing::xp_payload(1, {{1, 1, cell}}));
  damaged[damaged.size() - 6] = static_cast<char>(~damaged[damaged.size() - 6]);  // in the check value
  const XpPicture picture = parse_xp(damaged);
  EXPECT_EQ(picture.problem.why, Why::damaged_stream);
  EXPECT_EQ(picture.problem.text, "the gzip stream is damaged (incorrect data check)");
}

// A gzip file cut inside its 8-byte check (CRC-32, then the length) holds every cell, but the
// check cannot be made: the picture comes with a line that says so; the whole file gives none.
TEST(XpParse, AGzipFileCutInsideItsCheckIsAPictureWithACutLine) {
  const std::string cell(10, '\x20');
  const std::string whole = testing::gzip(testing::xp_payload(1, {{2, 1, cell + cell}}));
  const TCOD_Console current{};
  constexpr std::size_t gzip_check_bytes = 8;
  testing::TempDir dir;
  for (std::size_t cut = 0; cut <= gzip_check_bytes; ++cut) {
    SCOPED_TRACE("the last " + std::to_string(cut) + " bytes cut off");
    const std::string bytes = whole.substr(0, whole.size() - cut);
    const XpPicture picture = parse_xp(bytes);
    EXPECT_FALSE(picture.problem) << picture.problem.text;
    EXPECT_EQ(picture.stream_cut, cut > 0);
    const LoadReport report = load_own(current, LoadInput{bytes, ""}, Format::xp);
    ASSERT_TRUE(report.loaded);
    EXPECT_EQ(report.cells.present, 2);
    EXPECT_EQ(report.cut.empty(), cut == 0) << report.cut;
    // Through the trial load, as the programs read it: the picture, and the warning.
    const std::string file = dir.file("cut.xp");
    testing::write_bytes(file, bytes);
    const Art art = read_art(tcod::ConsolePtr{TCOD_console_new(1, 1)}, file, choose(file), {100, 100});
    EXPECT_EQ(art.result.end, LoadEnd::loaded) << reason(art.result, default_load_limits);
    EXPECT_EQ(art.warning, cut == 0 ? "" : report.cut);
  }
}

// The loaders over a .xp file, libtcod's console and ours alike: the layers composited, one layer
// alone (1 is the bottom), or the reason there is no such layer; the cells the header announces
// are counted either way, and a load that gives no picture leaves the console as it was.
TEST(XpLayers, EachLayerAloneOrTheReasonItIsNotThere) {
  const TCOD_ColorRGB red{200, 0, 0}, white{255, 255, 255}, grey{90, 90, 90};
  const auto opaque = [](int code, TCOD_ColorRGB fg, TCOD_ColorRGB bg) {
    return TCOD_ConsoleTile{code, {fg.r, fg.g, fg.b, 255}, {bg.r, bg.g, bg.b, 255}};
  };
  const TCOD_ConsoleTile black{0, {0, 0, 0, 0}, {0, 0, 0, 0}};
  // 2 x 1: the bottom layer drawn everywhere, the top one on its left cell only.
  const std::vector<Cell> below{{'a', red, white}, {'b', red, white}};
  const std::vector<Cell> above{{'X', white, grey}, {' ', white, magenta}};
  const std::string two_layers = xp_file(2, 1, {below, above});
  const std::string one_layer = xp_file(2, 1, {below}, Storage::plain);
  struct Case {
    const char* label;
    const std::string& bytes;
    int layer;
    std::vector<TCOD_ConsoleTile> expected;  // empty: no picture
    Why why;
    const char* text;
    std::int64_t announced;
  };
  const Case cases[] = {
      {"every layer", two_layers, 0, {opaque('X', white, grey), opaque('b', red, white)}, Why::none, "", 4},
      {"the bottom layer", two_layers, 1, {opaque('a', red, white), opaque('b', red, white)}, Why::none, "", 4},
      {"the top layer", two_layers, 2, {opaque('X', white, grey), black}, Why::none, "", 4},
      {"a third layer of two", two_layers, 3, {}, Why::no_such_layer, "the file has 2 layers, no layer 3", 4},
      {"the one layer", one_layer, 1, {opaque('a', red, white), opaque('b', red, white)}, Why::none, "", 2},
      {"a second layer of one", one_layer, 2, {}, Why::no_such_layer, "the file has 1 layer, no layer 2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const LoadInput input{c.bytes, ""};
    const bool picture = !c.expected.empty();

    tcod::ConsolePtr console{TCOD_console_new(1, 1)};
    console->tiles[0].ch = 'Q';
    const std::vector<TCOD_ConsoleTile> before = cells(*console);
    const LoadReport libtcods = load(*console, input, Format::xp, c.layer);
    EXPECT_EQ(libtcods.loaded, picture);
    EXPECT_EQ(libtcods.reason.why, c.why);
    EXPECT_EQ(libtcods.reason.text, c.text);
    EXPECT_TRUE(libtcods.cells.known);
    EXPECT_EQ(libtcods.cells.announced, c.announced);
    EXPECT_EQ(libtcods.cells.present, c.announced);
    EXPECT_EQ(cells(*console), picture ? c.expected : before);
    EXPECT_EQ(console->w, picture ? 2 : 1);
    EXPECT_EQ(console->h, 1);

    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const LoadReport ours = load_own(*current, input, Format::xp, c.layer);
    EXPECT_EQ(ours.loaded, picture);
    EXPECT_EQ(ours.reason.why, c.why);
    EXPECT_EQ(ours.reason.text, c.text);
    EXPECT_EQ(ours.cells.announced, c.announced);
    EXPECT_EQ(current->w, 1);
    ASSERT_EQ(ours.plain != nullptr, picture);
    if (picture) {
      EXPECT_EQ(ours.plain->width, 2);
      EXPECT_EQ(ours.plain->height, 1);
      EXPECT_EQ(ours.plain->tiles, c.expected);
    }
  }
}

// A loader that prints gives no picture, even when it says it read one: the next loader reads the
// file, and only what that one prints counts.
TEST(Fallback, ALoaderThatPrintsGivesWayToTheNext) {
  const std::string sample = testing::example_path("boxes.asc");
  tcod::ConsolePtr direct{TCOD_console_new(1, 1)};
  ASSERT_TRUE(testing::load_file(*direct, sample.c_str(), Format::asc));
  const Input input = read_input(sample, quick.largest_file_bytes);
  ASSERT_EQ(input.end(), InputEnd::read);
  const Loader chatty{[](TCOD_Console& console, const LoadInput&) {
                        std::printf("Error: a loader that chatters\n");
                        console.tiles[0].ch = 'Q';
                        LoadReport report;
                        report.loaded = true;
                        return report;
                      },
                      static_cast<int>(Format::apf)};
  const Loader gives_a_reason{[](TCOD_Console&, const LoadInput&) {
                                LoadReport report;
                                report.reason = {Why::layer_count, "the file announces 99 layers"};
                                return report;
                              },
                              static_cast<int>(Format::xp)};
  struct Case {
    const char* label;
    std::vector<Loader> loaders;
    LoadEnd end;
    Format format;
  };
  const Case cases[] = {
      {"prints, then the real one", {chatty, loader_of(Format::asc)}, LoadEnd::loaded, Format::asc},
      {"a reason, then the real one", {gives_a_reason, loader_of(Format::asc)}, LoadEnd::loaded, Format::asc},
      {"the real one first", {loader_of(Format::asc), chatty}, LoadEnd::loaded, Format::asc},
      {"prints, alone", {chatty}, LoadEnd::complained, Format::apf},
      {"the real one, then one that prints last", {loader_of(Format::apf), chatty}, LoadEnd::complained, Format::apf},
      {"a reason, alone", {gives_a_reason}, LoadEnd::refused, Format::xp},
  };
  ::testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const Art art = read_art(current, input, c.loaders, Format::apf, any_picture, quick);
    EXPECT_EQ(art.result.end, c.end) << reason(art.result, quick);
    EXPECT_EQ(art.format, c.format);
    if (c.end == LoadEnd::loaded) {
      ASSERT_NE(art.result.picture, nullptr);
      EXPECT_EQ(cells(*art.result.picture), cells(*direct));
    }
    if (c.end == LoadEnd::complained) {
      EXPECT_EQ(art.result.complaint, "Error: a loader that chatters");
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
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
      {"plain .xp", xp, Format::xp, {true, layers, layers}},
      {"plain .xp cut in its second layer", xp.substr(0, 8 + 8 + 288 * 10 + 8 + 5 * 10 + 3), Format::xp,
       {true, layers, 288 + 5}},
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
  const std::string xp = testing::gunzip(testing::read_bytes(testing::example_path("layers.xp")));
  // Cut in the 6th cell of the second layer: 288 cells of the first and 5 of the second are there.
  const std::string cut_xp = xp.substr(0, 8 + 8 + 288 * 10 + 8 + 5 * 10 + 3);
  struct Case {
    const char* name;
    std::string bytes;
    const char* warning;
  };
  const Case cases[] = {
      {"cut.asc", testing::read_bytes(testing::example_path("boxes.asc")).substr(0, 200),
       "the file ends after 19 of the 560 cells its header announces"},
      {"cut.xp", testing::gzip(cut_xp), "the file ends after 293 of the 576 cells its header announces"},
      {"cut-plain.xp", cut_xp, "the file ends after 293 of the 576 cells its header announces"},
      {"cut-plain", cut_xp, "the file ends after 293 of the 576 cells its header announces"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    testing::write_bytes(file, c.bytes);
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const Art art = read_art(current, file, choose(file), any_picture, quick);
    ASSERT_EQ(art.result.end, LoadEnd::loaded) << reason(art.result, quick);
    EXPECT_EQ(art.warning, c.warning);
  }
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
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const Art art = read_art(current, file, choose(file), any_picture, quick);
    EXPECT_EQ(art.result.end, LoadEnd::no_cells) << reason(art.result, quick);
    EXPECT_EQ(reason(art.result, quick).rfind("the file holds no cells (its header gives ", 0), 0u)
        << reason(art.result, quick);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace consoleart
