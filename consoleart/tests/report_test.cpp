// The trial load's report: every field round trips, and every cut or forged report is refused.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "canvas_checks.hpp"
#include "load_end.hpp"
#include "report.hpp"

namespace consoleart {
namespace {

namespace sc = consoleart::scene;

bool any_size(int, int) { return true; }

// Bytes through a memory file: what write_report wrote there, or what a reader reads from it.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("report test", 0)) {}
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int fd() const { return fd_; }
  std::string bytes() const {
    std::string all;
    char buffer[65536];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
      if (got <= 0) return all;
      all.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  int fd_;
};

std::string written(const LoadReport& outcome, const TCOD_Console& cells, int tag) {
  MemoryFile file;
  const Status status = write_report(file.fd(), outcome, cells, tag);
  EXPECT_TRUE(status) << status.reason().text;
  return file.bytes();
}

// Why the reader refused what it read, empty when it did not.
std::string complaint_of(const ReportReader& reader) {
  return reader.sound() ? std::string{} : reader.sound().reason().text;
}

// A reader that has read all of bytes (or stopped wanting more).
std::unique_ptr<ReportReader> read_back(const std::string& bytes, const std::vector<int>& tags, bool plain = true) {
  auto reader = std::make_unique<ReportReader>(any_size, plain, tags);
  MemoryFile file;
  if (write(file.fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "no write";
  lseek(file.fd(), 0, SEEK_SET);
  while (reader->read_from(file.fd())) {
  }
  return reader;
}

// A child that ended with status 0.
const ChildEnd exited_well{};

// A console of our own, each cell different.
PlainConsole numbered_console(int width, int height) {
  PlainConsole console(width, height, TCOD_ConsoleTile{});
  for (std::size_t i = 0; i < console.tiles.size(); ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    console.tiles[i] = {static_cast<int>(0x2500 + i), {n, 2, 3, 255}, {4, n, 6, 128}};
  }
  return console;
}

// A canvas with every field away from its default: a file font of glyphs glyphs, SAUCE with
// comments, and more cells than go in one chunk.
sc::Canvas full_canvas(int glyphs = 512) {
  sc::Canvas canvas;
  canvas.format = sc::Format::xbin;
  canvas.width = 97;
  canvas.height = 51;  // 4947 cells: a whole chunk and part of another
  canvas.font_kind = sc::FontKind::file;
  canvas.font.height = 14;
  canvas.font.glyph_count = glyphs;
  canvas.font.rows.resize(static_cast<std::size_t>(glyphs) * 14);
  for (std::size_t i = 0; i < canvas.font.rows.size(); ++i) canvas.font.rows[i] = static_cast<std::uint8_t>(i * 7);
  canvas.cell_width = 9;
  canvas.ice = true;
  for (std::size_t i = 0; i < canvas.palette.size(); ++i) {
    canvas.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i)};
  }
  canvas.cells.resize(static_cast<std::size_t>(canvas.width) * canvas.height);
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    sc::Cell& cell = canvas.cells[i];
    cell.glyph = static_cast<std::uint16_t>(i % static_cast<std::size_t>(glyphs));
    cell.fg = {static_cast<std::uint8_t>(i), 1, 2};
    cell.bg = {3, static_cast<std::uint8_t>(i >> 8), 4};
    cell.blink = i % 3 == 0;
  }
  sc::Sauce& sauce = canvas.sauce;
  sauce.present = true;
  sauce.version = "00";
  sauce.title = std::string(35, 'T');
  sauce.author = "an author";
  sauce.group = std::string(20, 'G');
  sauce.date = "19960412";
  sauce.file_size = 0xDEADBEEF;
  sauce.data_type = 6;
  sauce.file_type = 255;
  sauce.tinfo = {97, 51, 0xFFFF, 7};
  sauce.flags = 0x13;
  sauce.font_name = std::string(22, 'F');
  sauce.comments = {"first", "", std::string(64, 'c')};
  return canvas;
}

LoadReport canvas_report(const sc::Canvas& canvas) {
  LoadReport outcome;
  outcome.loaded = true;
  outcome.canvas = std::make_shared<const sc::Canvas>(canvas);
  outcome.cut = "glyphs below row 51 were dropped";
  outcome.cells = {true, 5000, 4947, 97, 60};
  return outcome;
}

// The console a canvas report carries along (its cells are not sent).
const TCOD_Console one_cell = [] {
  TCOD_Console console{};
  console.w = 1;
  console.h = 1;
  return console;
}();

std::string canvas_bytes(const sc::Canvas& canvas, int tag = 4) { return written(canvas_report(canvas), one_cell, tag); }

void expect_same_canvas(const sc::Canvas& got, const sc::Canvas& sent) {
  EXPECT_EQ(got.format, sent.format);
  EXPECT_EQ(got.width, sent.width);
  EXPECT_EQ(got.height, sent.height);
  EXPECT_TRUE(got.cells == sent.cells);
  EXPECT_EQ(got.font_kind, sent.font_kind);
  EXPECT_EQ(got.font.height, sent.font.height);
  EXPECT_EQ(got.font.glyph_count, sent.font.glyph_count);
  EXPECT_EQ(got.font.rows, sent.font.rows);
  EXPECT_EQ(got.cell_width, sent.cell_width);
  EXPECT_TRUE(got.palette == sent.palette);
  EXPECT_EQ(got.ice, sent.ice);
  testing::expect_same_sauce(got.sauce, sent.sauce);
}

TEST(Report, AConsolesReportComesBackFieldForFieldIntoEitherKindOfConsole) {
  const PlainConsole console = numbered_console(7, 5);
  LoadReport outcome;
  outcome.loaded = true;
  outcome.reason = {Why::layer_count, "the file announces 65 layers"};
  outcome.cells = {true, 1200, 800, -40, 30};
  const std::string bytes = written(outcome, console.view(), 7);
  ASSERT_EQ(bytes.size(), sizeof(wire::Report) + sizeof(TCOD_ConsoleTile) * console.tiles.size());
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "into memory of our own" : "into a console of libtcod's");
    const auto reader = read_back(bytes, {3, 7}, plain);
    ASSERT_EQ(complaint_of(*reader), "");
    ASSERT_TRUE(reader->has_report());
    const ReportFields& got = reader->report();
    EXPECT_TRUE(got.loaded);
    EXPECT_EQ(got.width, 7);
    EXPECT_EQ(got.height, 5);
    EXPECT_EQ(got.loader_tag, 7);
    EXPECT_TRUE(got.cells.known);
    EXPECT_EQ(got.cells.announced, 1200);
    EXPECT_EQ(got.cells.present, 800);
    EXPECT_EQ(got.cells.width, -40);
    EXPECT_EQ(got.cells.height, 30);
    EXPECT_EQ(got.reason.why, Why::layer_count);
    EXPECT_EQ(got.reason.text, "the file announces 65 layers");
    EXPECT_FALSE(got.canvas);
    EXPECT_EQ(got.cut, "");
    ASSERT_TRUE(reader->complete());
    EXPECT_TRUE(reader->whole());
    std::vector<TCOD_ConsoleTile> tiles;
    if (plain) {
      const auto picture = reader->take_plain_picture();
      ASSERT_NE(picture, nullptr);
      tiles = picture->tiles;
    } else {
      const tcod::ConsolePtr picture = reader->take_picture();
      ASSERT_NE(picture, nullptr);
      tiles.assign(picture->begin(), picture->end());
    }
    EXPECT_TRUE(tiles == console.tiles);
  }
}

TEST(Report, ACanvasComesBackWithItsFontSauceAndCommentsAndLoadEndTakesItAsLoaded) {
  for (const int glyphs : {256, 512}) {
    SCOPED_TRACE(glyphs);
    const sc::Canvas canvas = full_canvas(glyphs);
    const auto reader = read_back(canvas_bytes(canvas), {4});
    ASSERT_EQ(complaint_of(*reader), "");
    ASSERT_TRUE(reader->canvas_complete());
    const LoadResult result = load_end(exited_well, *reader, "");
    ASSERT_EQ(result.end, LoadEnd::loaded) << result.complaint;
    EXPECT_EQ(result.width, canvas.width);
    EXPECT_EQ(result.height, canvas.height);
    EXPECT_EQ(result.loader_tag, 4);
    EXPECT_EQ(result.cut, "glyphs below row 51 were dropped");
    EXPECT_TRUE(result.cells.known);
    EXPECT_EQ(result.cells.announced, 5000);
    EXPECT_EQ(result.cells.present, 4947);
    EXPECT_EQ(result.cells.height, 60);
    ASSERT_NE(result.canvas, nullptr);
    expect_same_canvas(*result.canvas, canvas);
  }
}

TEST(Report, ACanvasInTheBuiltInFontAndWithoutSauceComesBackToo) {
  sc::Canvas canvas;
  canvas.format = sc::Format::ansi;
  canvas.width = 3;
  canvas.height = 1;
  canvas.cells = {sc::Cell{0, {}, {}, false}, sc::Cell{255, {1, 2, 3}, {4, 5, 6}, true}, sc::Cell{}};
  const auto reader = read_back(canvas_bytes(canvas), {4});
  ASSERT_EQ(complaint_of(*reader), "");
  ASSERT_TRUE(reader->canvas_complete());
  const auto got = reader->take_canvas();
  ASSERT_NE(got, nullptr);
  expect_same_canvas(*got, canvas);
}

// Where each part of a framed canvas starts, and the stream's end.
std::vector<std::size_t> part_boundaries(const sc::Canvas& canvas) {
  std::vector<std::size_t> at{0, sizeof(wire::Report), sizeof(wire::Report) + sizeof(wire::CanvasHeader)};
  for (std::size_t sent = 0; sent < canvas.cells.size(); sent += wire::cells_per_chunk) {
    at.push_back(at.back() + std::min(wire::cells_per_chunk, canvas.cells.size() - sent) * wire::cell_bytes);
  }
  at.push_back(at.back() + canvas.font.rows.size());
  for (std::size_t i = 0; i < canvas.sauce.comments.size(); ++i) at.push_back(at.back() + sizeof(wire::TextField));
  return at;
}

// A report cut anywhere, at a boundary between parts or inside one, is never taken: from a child
// that ended well it is a bad report saying where it ends; nothing at all is a failed load.
TEST(Report, AReportCutAtEveryBoundaryOrInsideAPartIsRefusedSayingWhereItEnds) {
  const sc::Canvas canvas = full_canvas();
  const std::string whole = canvas_bytes(canvas);
  const std::vector<std::size_t> boundaries = part_boundaries(canvas);
  ASSERT_EQ(boundaries.back(), whole.size());
  const PlainConsole console = numbered_console(4, 3);
  LoadReport console_outcome;
  console_outcome.loaded = true;
  const std::string console_whole = written(console_outcome, console.view(), 4);
  struct Cut {
    std::string label;
    const std::string* stream;
    std::size_t length;
  };
  std::vector<Cut> cuts;
  for (const std::size_t at : boundaries) {
    for (const std::size_t length : {at, at + 1, at + wire::cell_bytes + 2}) {
      if (length < whole.size()) cuts.push_back({"canvas stream at " + std::to_string(length), &whole, length});
    }
  }
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, sizeof(wire::Report) - 1, sizeof(wire::Report),
                                   sizeof(wire::Report) + 1, console_whole.size() - 1}) {
    cuts.push_back({"console stream at " + std::to_string(length), &console_whole, length});
  }
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.label);
    const auto reader = read_back(cut.stream->substr(0, cut.length), {4});
    EXPECT_FALSE(reader->complete());
    EXPECT_FALSE(reader->canvas_complete());
    EXPECT_EQ(complaint_of(*reader), "") << "a cut is not a forgery";
    EXPECT_EQ(static_cast<bool>(reader->whole()), cut.length == 0) << "nothing at all is no cut report";
    const LoadResult result = load_end(exited_well, *reader, "");
    EXPECT_EQ(result.picture, nullptr);
    EXPECT_EQ(result.plain_picture, nullptr);
    EXPECT_EQ(result.canvas, nullptr);
    if (cut.length == 0) {
      EXPECT_EQ(result.end, LoadEnd::failed);
    } else {
      EXPECT_EQ(result.end, LoadEnd::bad_report);
      EXPECT_NE(result.complaint.find("the report ends inside"), std::string::npos) << result.complaint;
    }
  }
  // The whole streams are taken.
  EXPECT_TRUE(read_back(whole, {4})->canvas_complete());
  EXPECT_TRUE(read_back(console_whole, {4})->complete());
}

template <class T>
void put(std::string& bytes, std::size_t at, T value) {
  ASSERT_LE(at + sizeof value, bytes.size());
  std::memcpy(&bytes[at], &value, sizeof value);
}

constexpr std::size_t header_at = sizeof(wire::Report);
constexpr std::size_t cells_at = sizeof(wire::Report) + sizeof(wire::CanvasHeader);

// A forged report: each field past what the child makes is refused, with a complaint that names
// it, before room is made for what it announces, and load_end takes it as a bad report.
TEST(Report, AForgedReportIsRefusedWithAComplaintThatNamesWhatIsWrong) {
  const PlainConsole console = numbered_console(4, 3);
  LoadReport plain_outcome;
  plain_outcome.loaded = true;
  const std::string console_stream = written(plain_outcome, console.view(), 4);
  const std::string canvas_stream = canvas_bytes(full_canvas());
  using Forge = std::function<void(std::string&)>;
  struct Case {
    const char* label;
    const std::string* stream;
    Forge forge;
    const char* complaint;  // found in the reader's complaint
  };
  const auto report_field = [](std::size_t offset, std::int32_t value) {
    return [=](std::string& b) { put(b, offset, value); };
  };
  const auto header_field = [](std::size_t offset, std::int32_t value) {
    return [=](std::string& b) { put(b, header_at + offset, value); };
  };
  const Case cases[] = {
      {"a loader tag no loader asked has", &console_stream, report_field(offsetof(wire::Report, loader_tag), 77),
       "loader tag of 77"},
      {"a negative loader tag", &console_stream, report_field(offsetof(wire::Report, loader_tag), -1),
       "loader tag of -1"},
      {"a reason code past the last", &console_stream,
       report_field(offsetof(wire::Report, why), static_cast<std::int32_t>(last_why) + 1), "reason code"},
      {"a negative reason code", &console_stream, report_field(offsetof(wire::Report, why), -1), "reason code"},
      {"a loaded flag of 2", &console_stream, report_field(offsetof(wire::Report, loaded), 2), "loaded flag"},
      {"a canvas flag of 2", &console_stream, report_field(offsetof(wire::Report, canvas), 2), "canvas flag"},
      {"a counted flag of 5", &console_stream, report_field(offsetof(wire::Report, counted), 5), "counted flag"},
      {"more cells present than announced", &console_stream,
       [](std::string& b) {
         put<std::int64_t>(b, offsetof(wire::Report, announced), 10);
         put<std::int64_t>(b, offsetof(wire::Report, present), 11);
       },
       "present of"},
      {"a negative announced count", &console_stream,
       [](std::string& b) { put<std::int64_t>(b, offsetof(wire::Report, announced), -1); }, "present of"},
      {"a reason without its end", &console_stream,
       [](std::string& b) { std::memset(&b[offsetof(wire::Report, reason)], 'x', longest_line_bytes + 1); },
       "a reason that is no line"},
      {"a reason with an escape", &console_stream,
       [](std::string& b) {
         put<std::int32_t>(b, offsetof(wire::Report, why), static_cast<std::int32_t>(Why::bad_header));
         std::memcpy(&b[offsetof(wire::Report, reason)], "a \x1b]0;title\a", 12);
       },
       "a reason that is no line"},
      {"a reason's text without its code", &console_stream,
       [](std::string& b) { std::memcpy(&b[offsetof(wire::Report, reason)], "text", 5); }, "without its code"},
      {"a cut line without a picture", &console_stream,
       [](std::string& b) {
         put<std::int32_t>(b, offsetof(wire::Report, loaded), 0);
         std::memcpy(&b[offsetof(wire::Report, cut)], "cut", 4);
       },
       "cut line without a picture"},
      {"a console of more cells than an int counts", &console_stream,
       [](std::string& b) {
         put<std::int32_t>(b, offsetof(wire::Report, width), 65536);
         put<std::int32_t>(b, offsetof(wire::Report, height), 65536);
       },
       "more than a console holds"},
      {"a canvas wider than the scene's limit", &canvas_stream,
       [](std::string& b) {
         put<std::int32_t>(b, offsetof(wire::Report, width), scene_limits.max_columns + 1);
         put<std::int32_t>(b, header_at + offsetof(wire::CanvasHeader, width), scene_limits.max_columns + 1);
       },
       "past the scene's limits"},
      {"a canvas of more cells than the scene's limit", &canvas_stream,
       [](std::string& b) {
         const auto rows = static_cast<std::int32_t>(scene_limits.max_cells / 4096 + 1);
         put<std::int32_t>(b, offsetof(wire::Report, width), 4096);
         put<std::int32_t>(b, offsetof(wire::Report, height), rows);
         put<std::int32_t>(b, header_at + offsetof(wire::CanvasHeader, width), 4096);
         put<std::int32_t>(b, header_at + offsetof(wire::CanvasHeader, height), rows);
       },
       "past the scene's limits"},
      {"a canvas of no rows", &canvas_stream,
       [](std::string& b) {
         put<std::int32_t>(b, offsetof(wire::Report, height), 0);
         put<std::int32_t>(b, header_at + offsetof(wire::CanvasHeader, height), 0);
       },
       "past the scene's limits"},
      {"a canvas's size that disagrees with the report's", &canvas_stream,
       header_field(offsetof(wire::CanvasHeader, width), 96), "in a report of 97 x 51"},
      {"no format", &canvas_stream, header_field(offsetof(wire::CanvasHeader, format), 0), "a format of 0"},
      {"a format past the last", &canvas_stream, header_field(offsetof(wire::CanvasHeader, format), 8),
       "a format of 8"},
      {"a font kind of 2", &canvas_stream, header_field(offsetof(wire::CanvasHeader, font_kind), 2), "font kind"},
      {"a font of 300 glyphs", &canvas_stream, header_field(offsetof(wire::CanvasHeader, font_glyphs), 300),
       "a font of 300 glyphs"},
      {"a font 33 rows high", &canvas_stream, header_field(offsetof(wire::CanvasHeader, font_height), 33),
       "33 rows high"},
      {"a font of no rows", &canvas_stream, header_field(offsetof(wire::CanvasHeader, font_height), 0),
       "0 rows high"},
      {"cells 10 pixels wide", &canvas_stream, header_field(offsetof(wire::CanvasHeader, cell_width), 10),
       "10 wide"},
      {"an iCE flag of 2", &canvas_stream, header_field(offsetof(wire::CanvasHeader, ice), 2), "flag not 0 or 1"},
      {"a SAUCE flag of 2", &canvas_stream, header_field(offsetof(wire::CanvasHeader, sauce_present), 2),
       "flag not 0 or 1"},
      {"256 comments", &canvas_stream, header_field(offsetof(wire::CanvasHeader, comment_count), 256),
       "SAUCE fields"},
      {"a negative comment count", &canvas_stream, header_field(offsetof(wire::CanvasHeader, comment_count), -1),
       "SAUCE fields"},
      {"a data type past a byte", &canvas_stream, header_field(offsetof(wire::CanvasHeader, data_type), 256),
       "SAUCE fields"},
      {"TFlags past a byte", &canvas_stream, header_field(offsetof(wire::CanvasHeader, flags), 256), "SAUCE fields"},
      {"a TInfo past 16 bits", &canvas_stream, header_field(offsetof(wire::CanvasHeader, tinfo), 0x10000),
       "SAUCE fields"},
      {"a title past its field", &canvas_stream,
       [](std::string& b) { put<std::uint8_t>(b, header_at + offsetof(wire::CanvasHeader, title), 36); },
       "SAUCE title longer than its 35 bytes"},
      {"a date past its field", &canvas_stream,
       [](std::string& b) { put<std::uint8_t>(b, header_at + offsetof(wire::CanvasHeader, date), 9); },
       "SAUCE date longer than its 8 bytes"},
      {"a comment past 64 bytes", &canvas_stream,
       [](std::string& b) { put<std::uint8_t>(b, b.size() - sizeof(wire::TextField), 65); },
       "SAUCE comment longer than its 64 bytes"},
      {"a blink flag of 2", &canvas_stream, [](std::string& b) { put<std::uint8_t>(b, cells_at + 8, 2); },
       "blink flag of 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = *c.stream;
    c.forge(bytes);
    const auto reader = read_back(bytes, {0, 4});
    EXPECT_NE(complaint_of(*reader).find(c.complaint), std::string::npos) << "complaint: " << complaint_of(*reader);
    const LoadResult result = load_end(exited_well, *reader, "");
    EXPECT_EQ(result.end, LoadEnd::bad_report);
    EXPECT_EQ(result.complaint, complaint_of(*reader));
    EXPECT_EQ(result.picture, nullptr);
    EXPECT_EQ(result.plain_picture, nullptr);
    EXPECT_EQ(result.canvas, nullptr);
  }
}

// A framed canvas's glyphs run from 0 to its font's count less one: a glyph equal to the count
// (256 in the built-in font and a 256-glyph font, 512 in a 512-glyph one) is refused.
TEST(Report, AGlyphEqualToItsFontsGlyphCountIsRefusedAndTheOneBelowIsTaken) {
  sc::Canvas builtin;
  builtin.format = sc::Format::ansi;
  builtin.width = 2;
  builtin.height = 1;
  builtin.cells.resize(2);
  struct Case {
    const char* font;
    sc::Canvas canvas;
    int glyph;
    bool taken;
  };
  const Case cases[] = {
      {"built-in", builtin, 255, true},        {"built-in", builtin, 256, false},
      {"256 glyphs", full_canvas(256), 255, true}, {"256 glyphs", full_canvas(256), 256, false},
      {"256 glyphs", full_canvas(256), 511, false}, {"512 glyphs", full_canvas(512), 511, true},
      {"512 glyphs", full_canvas(512), 512, false}, {"512 glyphs", full_canvas(512), 0xFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string{c.font} + ", glyph " + std::to_string(c.glyph));
    std::string bytes = canvas_bytes(c.canvas);
    // The last cell, in the last chunk.
    const std::size_t last = cells_at + (c.canvas.cells.size() - 1) * wire::cell_bytes;
    put<std::uint16_t>(bytes, last, static_cast<std::uint16_t>(c.glyph));
    const auto reader = read_back(bytes, {4});
    const LoadResult result = load_end(exited_well, *reader, "");
    if (c.taken) {
      ASSERT_EQ(result.end, LoadEnd::loaded) << result.complaint;
      EXPECT_EQ(result.canvas->cells.back().glyph, c.glyph);
    } else {
      EXPECT_EQ(result.end, LoadEnd::bad_report);
      EXPECT_NE(result.complaint.find("has glyph " + std::to_string(c.glyph)), std::string::npos) << result.complaint;
      EXPECT_EQ(result.canvas, nullptr);
    }
  }
}

}  // namespace
}  // namespace consoleart
