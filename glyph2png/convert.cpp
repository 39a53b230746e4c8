// One conversion: the trial load, the output checks and the encoder.
#include "convert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "encode.hpp"
#include "options.hpp"
#include "output.hpp"
#include "sauce_text.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;

// A file is read whole up to the trial load's own limit.
constexpr std::size_t largest_file_bytes = consoleart::default_load_limits.largest_file_bytes;
// SAUCE's record, and the comment block of at most 255 lines before it, end a file.
constexpr std::size_t sauce_tail_bytes = 128 + 5 + 64 * 255 + 1;

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd > 2) close(fd);
  }
};

// The bytes of file ("-": standard input) from offset on, up to most; an empty text or why not.
std::string read_bytes(const std::string& file, std::size_t most, std::vector<std::uint8_t>& bytes,
                       bool tail_only = false) {
  const bool standard = file == standard_stream_name;
  const int fd = standard ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "cannot read it: " + std::string{std::strerror(errno)};
  const FdCloser closer{standard ? -1 : fd};
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) return "cannot read it: " + std::string{std::strerror(EISDIR)};
  if (tail_only && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::size_t>(status.st_size) > most) {
    lseek(fd, static_cast<off_t>(status.st_size - static_cast<off_t>(most)), SEEK_SET);
  }
  bytes.clear();
  std::uint8_t buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "cannot read it: " + std::string{std::strerror(errno)};
    if (got == 0) return {};
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (bytes.size() > most) {
      if (!tail_only) return "the file is more than " + std::to_string(most >> 20) + " MiB";
      bytes.erase(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(most));
    }
  }
}

// The art scene's reading of a file, when it is theirs: its canvas, or why it gives none.
struct SceneRead {
  bool scene = false;
  std::shared_ptr<const scene::Canvas> canvas;
  std::string failure;
  std::string warning;
};

// replaced by consoleart's trial load: a scene format by -t, or a regular file that is none of
// libtcod's by its first bytes or name and is the scene's by its name, signature or SAUCE record,
// read in this process.
SceneRead scene_canvas_for(const std::string& file, const Reading& reading) {
  SceneRead read;
  if (reading.type) return read;
  const bool forced = reading.scene_type != scene::Format::unknown;
  struct stat status {};
  if (!forced && (file == standard_stream_name || stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
                  consoleart::format_for(file) != consoleart::Format::apf)) {
    return read;
  }
  std::vector<std::uint8_t> bytes;
  const std::string unread = read_bytes(file, largest_file_bytes, bytes);
  const std::string_view first(reinterpret_cast<const char*>(bytes.data()),
                               std::min(bytes.size(), consoleart::signature_bytes));
  if (!forced) {
    if (!unread.empty() || consoleart::format_of_bytes(first)) return read;
    const scene::Format sniffed = scene::sniff(bytes.data(), bytes.size(), file);
    const bool theirs = scene::format_from_name(file) != scene::Format::unknown || sniffed == scene::Format::xbin ||
                        sniffed == scene::Format::tundra || sniffed == scene::Format::idf ||
                        scene::split_sauce(bytes.data(), bytes.size()).sauce.present;
    if (!theirs) return read;
  }
  read.scene = true;
  if (!unread.empty()) {
    read.failure = unread;
    return read;
  }
  scene::Options options;
  options.format = reading.scene_type;
  options.file_name = file;
  options.columns = reading.columns;
  options.ice = reading.ice ? scene::Ice::on : scene::Ice::automatic;
  options.limits = scene_limits();
  scene::ParseResult parsed = scene::parse(bytes.data(), bytes.size(), options);
  if (!parsed.ok()) {
    read.failure = parsed.failure.message;
    return read;
  }
  if (parsed.cut) read.warning = parsed.cut.message;
  if (reading.bits > 0) parsed.canvas.cell_width = reading.bits;
  read.canvas = std::make_shared<const scene::Canvas>(std::move(parsed.canvas));
  return read;
}

std::string pixels_text(std::int64_t columns, std::int64_t rows, int scale, const GlyphSource& glyphs) {
  return std::to_string(columns * glyphs.width() * scale) + " x " + std::to_string(rows * glyphs.height() * scale);
}

}  // namespace

scene::Limits scene_limits() {
  scene::Limits limits;
  limits.max_columns = largest_columns;
  limits.max_cells = largest_scene_cells;
  return limits;
}

consoleart::CellLimit png_cells(int scale, const GlyphSource& glyphs) {
  return {largest_side_pixels / (glyphs.width() * scale), largest_side_pixels / (glyphs.height() * scale)};
}

bool named_as_png(const std::string& file) {
  static constexpr char extension[] = ".png";
  constexpr std::size_t length = sizeof extension - 1;
  if (file.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(file[file.size() - length + i])) != extension[i]) return false;
  }
  return true;
}

Outcome convert(const std::string& file, const std::string& output_name, int scale, const Reading& reading,
                const GlyphSource& glyphs) {
  // A PNG among the FILEs is most likely a PNG written before: the .apf loader would only fail on it.
  if (named_as_png(file)) return {"not converted: a PNG picture, not console art", {}};
  std::string output = output_name;
  if (output.empty()) {
    const std::string no_name = default_output(file, output);
    if (!no_name.empty()) return {no_name, {}};
  }
  Target target;
  const std::string refused = prepare_output(file, output, target);
  if (!refused.empty()) return {refused, {}};

  const SceneRead scene = scene_canvas_for(file, reading);
  if (scene.scene) {
    if (!scene.failure.empty()) return {"not loaded: " + scene.failure, {}};
    return {write_output(target, [&](ByteSink& sink) { return encode_scene(*scene.canvas, scale, reading, glyphs, sink); }),
            scene.warning};
  }

  // Standard input is read, like any file, once in the trial load.
  const std::string source = file == standard_stream_name ? "/dev/stdin" : file;
  consoleart::Choice choice = consoleart::choose(file, reading.type);
  if (reading.layer > 0) choice = {consoleart::Format::xp, true, reading.layer};
  // No picture before this one: the trial load starts from a blank cell, made by libtcod only
  // when a loader of libtcod's runs.
  const tcod::ConsolePtr no_picture;
  consoleart::Art art = consoleart::read_art(no_picture, source, choice, png_cells(scale, glyphs));
  const consoleart::LoadResult& result = art.result;
  if (result.end == consoleart::LoadEnd::too_large) {
    return {"not converted: a PNG of " + pixels_text(result.width, result.height, scale, glyphs) +
                " pixels is more than " + std::to_string(largest_side_pixels) + " on a side",
            {}};
  }
  if (result.end != consoleart::LoadEnd::loaded) {
    return {"not loaded: " + consoleart::reason(result, consoleart::default_load_limits), {}};
  }
  EncodeOptions encoding;
  encoding.scale = scale;
  encoding.glyphs = &glyphs;
  if (reading.transparent) encoding.transparent_cells = std::move(art.transparent_cells);
  const TCOD_Console& cells = *result.picture;
  return {write_output(target, [&](ByteSink& sink) { return encode_png(cells, encoding, sink); }), art.warning};
}

std::string encode_scene(const scene::Canvas& canvas, int scale, const Reading& reading, const GlyphSource& glyphs,
                         ByteSink& sink) {
  const GlyphSource* font = reading.font_given ? &glyphs : nullptr;
  const int cell_width = font != nullptr && !font->coverage() ? font->width()
                         : reading.bits > 0                   ? reading.bits
                                                              : canvas.cell_width;
  const int cell_height = font != nullptr ? font->height()
                          : canvas.font_kind == scene::FontKind::file ? canvas.font.height
                                                                      : 16;
  const std::uint64_t pixels = std::uint64_t(canvas.width) * cell_width * scale * canvas.height * cell_height * scale;
  if (canvas.cells.size() > largest_scene_cells || pixels > largest_scene_pixels) {
    return "a PNG of " + std::to_string(std::uint64_t(canvas.width) * cell_width * scale) + " x " +
           std::to_string(std::uint64_t(canvas.height) * cell_height * scale) + " pixels (" +
           std::to_string(canvas.cells.size()) + " cells) is more than the " +
           std::to_string(largest_scene_pixels >> 20) + " Mpixels or " + std::to_string(largest_scene_cells >> 20) +
           " Mi cells glyph2png draws";
  }
  const std::vector<TextChunk> texts = sauce_texts(canvas.sauce);
  if (font == nullptr || font->coverage()) {
    CanvasLook look;
    look.scale = scale;
    look.cell_width = reading.bits;
    look.font = font;
    return encode_canvas(canvas, look, texts, 0, sink);
  }
  // A tileset draws as it does libtcod's pictures: the cells as a console of CP437 codes, in
  // memory of its own that only the drawing reads (no libtcod call sees it, none frees it).
  std::vector<TCOD_ConsoleTile> tiles(canvas.cells.size());
  TCOD_Console cells{};
  cells.w = canvas.width;
  cells.h = canvas.height;
  cells.elements = static_cast<int>(tiles.size());
  cells.tiles = tiles.data();
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    const scene::Cell& cell = canvas.cells[i];
    cells.tiles[i] = {cell.glyph & 0xFF, {cell.fg.r, cell.fg.g, cell.fg.b, 255}, {cell.bg.r, cell.bg.g, cell.bg.b, 255}};
  }
  const PngRows rows(cells, scale, {}, glyphs);
  return encode_rows(rows, texts, 0, sink);
}

std::string sauce_of(const std::string& file, std::string& report) {
  std::vector<std::uint8_t> tail;
  const std::string unread = read_bytes(file, sauce_tail_bytes, tail, true);
  if (!unread.empty()) return unread;
  const scene::SauceSplit split = scene::split_sauce(tail.data(), tail.size());
  if (!split.sauce.present) return "no SAUCE record";
  report = sauce_report(split.sauce);
  return {};
}

}  // namespace glyph2png
