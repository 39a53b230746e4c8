// The trial load's report: the child's writer and the parent's reader, which checks every field.
#include "report.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "descriptor_io.hpp"

namespace consoleart {
namespace {

using wire::CanvasHeader;
using wire::TextField;

wire::TextField text_field(const std::string& text) {
  TextField field{};
  field.length = static_cast<std::uint8_t>(std::min(text.size(), sizeof field.text));
  std::memcpy(field.text, text.data(), field.length);
  return field;
}

// The text of a field the child sent, at most longest bytes (its SAUCE field's size).
Result<std::string> text_of(const TextField& field, std::size_t longest, const char* name) {
  if (field.length > longest) {
    return failure(Why::bad_header, std::string{"a SAUCE "} + name + " longer than its " + std::to_string(longest) +
                                        " bytes");
  }
  return std::string(field.text, field.length);
}

// A line of the fixed report: a NUL within its field, and no control byte before it (which a
// terminal showing the line would obey).
Result<std::string> line_of(const char* field, std::size_t size, const char* name) {
  const std::size_t length = strnlen(field, size);
  std::string line(field, length);
  const bool control = std::any_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (length == size || control) return failure(Why::bad_header, std::string{"a "} + name + " that is no line of text");
  return line;
}

CanvasHeader header_of(const scene::Canvas& canvas) {
  CanvasHeader header{};
  header.format = static_cast<std::int32_t>(canvas.format);
  header.width = canvas.width;
  header.height = canvas.height;
  header.font_kind = static_cast<std::int32_t>(canvas.font_kind);
  header.font_height = canvas.font.height;
  header.font_glyphs = canvas.font.glyph_count;
  header.cell_width = canvas.cell_width;
  header.ice = canvas.ice ? 1 : 0;
  for (std::size_t i = 0; i < canvas.palette.size(); ++i) {
    header.palette[i][0] = canvas.palette[i].r;
    header.palette[i][1] = canvas.palette[i].g;
    header.palette[i][2] = canvas.palette[i].b;
  }
  const scene::Sauce& sauce = canvas.sauce;
  header.sauce_present = sauce.present ? 1 : 0;
  header.file_size = sauce.file_size;
  header.data_type = sauce.data_type;
  header.file_type = sauce.file_type;
  for (std::size_t i = 0; i < sauce.tinfo.size(); ++i) header.tinfo[i] = sauce.tinfo[i];
  header.flags = sauce.flags;
  header.comment_count = static_cast<std::int32_t>(std::min(sauce.comments.size(), wire::most_comments));
  header.version = text_field(sauce.version);
  header.title = text_field(sauce.title);
  header.author = text_field(sauce.author);
  header.group = text_field(sauce.group);
  header.date = text_field(sauce.date);
  header.font_name = text_field(sauce.font_name);
  return header;
}

// The text into a line field of the report, cut to fit it: its last byte stays the ending NUL.
template <std::size_t size>
void put_line(char (&field)[size], const std::string& text) {
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

wire::Report report_of(const LoadReport& outcome, const TCOD_Console& cells, int tag) {
  wire::Report report{};
  report.loaded = outcome.loaded ? 1 : 0;
  report.width = outcome.canvas != nullptr ? outcome.canvas->width : cells.w;
  report.height = outcome.canvas != nullptr ? outcome.canvas->height : cells.h;
  report.canvas = outcome.canvas != nullptr ? 1 : 0;
  put_line(report.cut, outcome.cut);
  report.loader_tag = tag;
  report.counted = outcome.cells.known ? 1 : 0;
  report.header_width = outcome.cells.width;
  report.header_height = outcome.cells.height;
  report.announced = outcome.cells.announced;
  report.present = outcome.cells.present;
  report.why = static_cast<std::int32_t>(outcome.reason.why);
  put_line(report.reason, outcome.reason.text);
  return report;
}

Status written(int fd, const void* data, std::size_t size, const char* what) {
  if (write_all(fd, data, size)) return {};
  return failure(Why::system, std::string{"writing "} + what + " of the report: " + std::strerror(errno));
}

Status write_canvas(int fd, const scene::Canvas& canvas) {
  const CanvasHeader header = header_of(canvas);
  if (Status sent = written(fd, &header, sizeof header, "the canvas's header"); !sent) return sent;
  std::vector<std::uint8_t> chunk(wire::cells_per_chunk * wire::cell_bytes);
  for (std::size_t first = 0; first < canvas.cells.size(); first += wire::cells_per_chunk) {
    const std::size_t count = std::min(wire::cells_per_chunk, canvas.cells.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      const scene::Cell& cell = canvas.cells[first + i];
      std::uint8_t* at = chunk.data() + i * wire::cell_bytes;
      at[0] = static_cast<std::uint8_t>(cell.glyph & 0xFF);
      at[1] = static_cast<std::uint8_t>(cell.glyph >> 8);
      at[2] = cell.fg.r, at[3] = cell.fg.g, at[4] = cell.fg.b;
      at[5] = cell.bg.r, at[6] = cell.bg.g, at[7] = cell.bg.b;
      at[8] = cell.blink ? 1 : 0;
    }
    if (Status sent = written(fd, chunk.data(), count * wire::cell_bytes, "the canvas's cells"); !sent) return sent;
  }
  if (canvas.font_kind == scene::FontKind::file) {
    if (Status sent = written(fd, canvas.font.rows.data(), canvas.font.rows.size(), "the font"); !sent) return sent;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(header.comment_count); ++i) {
    const TextField comment = text_field(canvas.sauce.comments[i]);
    if (Status sent = written(fd, &comment, sizeof comment, "a comment"); !sent) return sent;
  }
  return {};
}

// The console's cells as a console of libtcod's holds them: an int count of them.
constexpr std::int64_t most_console_cells = INT_MAX;

const char* name_of(int part) {
  static const char* const names[] = {"its fixed part", "the console's cells", "the canvas's header",
                                      "the canvas's cells", "the font", "a comment", "nothing"};
  return names[part];
}

}  // namespace

Status write_report(int fd, const LoadReport& outcome, const TCOD_Console& cells, int tag) {
  const wire::Report report = report_of(outcome, cells, tag);
  if (Status sent = written(fd, &report, sizeof report, "the fixed part"); !sent) return sent;
  if (outcome.canvas != nullptr) return write_canvas(fd, *outcome.canvas);
  if (cells.w < 1 || cells.h < 1) return {};
  return written(fd, cells.tiles, sizeof(TCOD_ConsoleTile) * static_cast<std::size_t>(cells.w) * cells.h,
                 "the console's cells");
}

ReportReader::ReportReader(SizeCheck accept, bool plain, std::vector<int> tags)
    : accept_(std::move(accept)), plain_(plain), tags_(std::move(tags)) {}

bool ReportReader::read_from(int fd) {
  if (part_ == Part::done) return false;
  const ssize_t got = read_some(fd, target() + part_got_, part_size_ - part_got_);
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  part_got_ += static_cast<std::size_t>(got);
  return part_got_ < part_size_ || next_part();
}

Status ReportReader::whole() const {
  if (!ended_ || part_ == Part::done || (part_ == Part::report && part_got_ == 0)) return {};
  return failure(Why::truncated, "the report ends inside " + std::string{name_of(static_cast<int>(part_))} + ", after " +
                                     std::to_string(part_got_) + " of its " + std::to_string(part_size_) + " bytes");
}

char* ReportReader::target() {
  switch (part_) {
    case Part::report: return reinterpret_cast<char*>(&wire_report_);
    case Part::console_cells:
      return reinterpret_cast<char*>(plain_picture_ != nullptr ? plain_picture_->tiles.data() : picture_->tiles);
    case Part::canvas_header: return reinterpret_cast<char*>(&header_);
    case Part::canvas_cells: return reinterpret_cast<char*>(chunk_.data());
    case Part::font_rows: return reinterpret_cast<char*>(canvas_->font.rows.data());
    case Part::comment: return reinterpret_cast<char*>(&comment_);
    case Part::done: break;
  }
  return nullptr;
}

bool ReportReader::start(Part part, std::size_t size) {
  part_ = part;
  part_size_ = size;
  part_got_ = 0;
  return size > 0 || next_part();
}

bool ReportReader::refuse(std::string why) {
  sound_ = failure(Why::bad_header, std::move(why));
  canvas_.reset();
  picture_.reset();
  plain_picture_.reset();
  part_ = Part::done;
  return false;
}

// The part just read is whole: what it says, and the next.
bool ReportReader::next_part() {
  switch (part_) {
    case Part::report: return take_report();
    case Part::console_cells: part_ = Part::done; return false;
    case Part::canvas_header: return start_canvas();
    case Part::canvas_cells: return take_chunk();
    case Part::font_rows: return start_comments();
    case Part::comment: return take_comment();
    case Part::done: break;
  }
  return false;
}

bool ReportReader::take_report() {
  const wire::Report& r = wire_report_;
  if (std::find(tags_.begin(), tags_.end(), r.loader_tag) == tags_.end()) {
    return refuse("a loader tag of " + std::to_string(r.loader_tag) + ", no loader's that was asked");
  }
  if (r.loaded != 0 && r.loaded != 1) return refuse("a loaded flag of " + std::to_string(r.loaded));
  if (r.canvas != 0 && r.canvas != 1) return refuse("a canvas flag of " + std::to_string(r.canvas));
  if (r.counted != 0 && r.counted != 1) return refuse("a counted flag of " + std::to_string(r.counted));
  if (r.announced < 0 || r.present < 0 || r.present > r.announced) {
    return refuse(std::to_string(r.present) + " cells present of " + std::to_string(r.announced) + " announced");
  }
  if (r.why < static_cast<std::int32_t>(Why::none) || r.why > static_cast<std::int32_t>(last_why)) {
    return refuse("a reason code of " + std::to_string(r.why));
  }
  ReportFields fields;
  Result<std::string> reason = line_of(r.reason, sizeof r.reason, "reason");
  if (!reason) return refuse(reason.reason().text);
  fields.reason.text = std::move(*reason);
  if (r.why == 0 && !fields.reason.text.empty()) return refuse("a reason's text without its code");
  Result<std::string> cut = line_of(r.cut, sizeof r.cut, "cut line");
  if (!cut) return refuse(cut.reason().text);
  fields.cut = std::move(*cut);
  if (r.canvas == 0 && r.loaded == 0 && !fields.cut.empty()) return refuse("a cut line without a picture");
  fields.loaded = r.loaded != 0;
  fields.width = r.width;
  fields.height = r.height;
  fields.loader_tag = r.loader_tag;
  fields.cells = {r.counted != 0, r.announced, r.present, r.header_width, r.header_height};
  fields.reason.why = static_cast<Why>(r.why);
  fields.canvas = r.canvas != 0;
  fields_ = std::move(fields);
  has_report_ = true;
  if (fields_.canvas) return start(Part::canvas_header, sizeof header_);
  return start_cells();
}

bool ReportReader::start_cells() {
  // A loader can leave a console of any size, negative ones included.
  if (fields_.width < 1 || fields_.height < 1) {
    no_cells_ = true;
    part_ = Part::done;
    return false;
  }
  if (!accept_(fields_.width, fields_.height)) {
    size_refused_ = true;
    part_ = Part::done;
    return false;
  }
  // A loader of libtcod's can leave any size (one read from memory it never filled): a caller's
  // check refuses most, and a size it takes that no console can hold is none the child could send.
  if (static_cast<std::int64_t>(fields_.width) * fields_.height > most_console_cells) {
    return refuse(std::to_string(fields_.width) + " x " + std::to_string(fields_.height) +
                  " cells, more than a console holds");
  }
  if (plain_) {
    try {
      plain_picture_ = std::make_shared<PlainConsole>(fields_.width, fields_.height, TCOD_ConsoleTile{});
    } catch (const std::bad_alloc&) {
      return refuse("no memory for a console of " + std::to_string(fields_.width) + " x " +
                    std::to_string(fields_.height) + " cells");
    }
  } else {
    picture_.reset(TCOD_console_new(fields_.width, fields_.height));
    if (picture_ == nullptr) {
      return refuse("no console of " + std::to_string(fields_.width) + " x " + std::to_string(fields_.height) +
                    " cells could be made");
    }
  }
  return start(Part::console_cells, sizeof(TCOD_ConsoleTile) * static_cast<std::size_t>(fields_.width) * fields_.height);
}

// The header's sizes within scene_limits and its values ones a parser gives; then room for the cells.
bool ReportReader::start_canvas() {
  const CanvasHeader& h = header_;
  if (h.format <= static_cast<std::int32_t>(scene::Format::unknown) ||
      h.format > static_cast<std::int32_t>(scene::Format::tundra)) {
    return refuse("a format of " + std::to_string(h.format));
  }
  if (h.width < 1 || h.height < 1 || h.width > scene_limits.max_columns ||
      static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) > scene_limits.max_cells) {
    return refuse("a canvas of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                  " cells, past the scene's limits");
  }
  if (h.width != fields_.width || h.height != fields_.height) {
    return refuse("a canvas of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                  " cells in a report of " + std::to_string(fields_.width) + " x " + std::to_string(fields_.height));
  }
  const bool own_font = h.font_kind == static_cast<std::int32_t>(scene::FontKind::file);
  if (!own_font && h.font_kind != static_cast<std::int32_t>(scene::FontKind::builtin_vga_8x16)) {
    return refuse("a font kind of " + std::to_string(h.font_kind));
  }
  if (own_font && (h.font_height < 1 || h.font_height > 32 || (h.font_glyphs != 256 && h.font_glyphs != 512))) {
    return refuse("a font of " + std::to_string(h.font_glyphs) + " glyphs " + std::to_string(h.font_height) +
                  " rows high");
  }
  if (h.cell_width != 8 && h.cell_width != 9) return refuse("cells " + std::to_string(h.cell_width) + " wide");
  if ((h.ice != 0 && h.ice != 1) || (h.sauce_present != 0 && h.sauce_present != 1)) {
    return refuse("a flag not 0 or 1");
  }
  if (h.comment_count < 0 || h.comment_count > static_cast<std::int32_t>(wire::most_comments) || h.data_type < 0 ||
      h.data_type > 255 || h.file_type < 0 || h.file_type > 255 || h.flags < 0 || h.flags > 255) {
    return refuse("SAUCE fields out of their range");
  }
  auto canvas = std::make_shared<scene::Canvas>();
  canvas->format = static_cast<scene::Format>(h.format);
  canvas->width = h.width;
  canvas->height = h.height;
  canvas->font_kind = own_font ? scene::FontKind::file : scene::FontKind::builtin_vga_8x16;
  if (own_font) {
    canvas->font.height = h.font_height;
    canvas->font.glyph_count = h.font_glyphs;
  }
  canvas->cell_width = h.cell_width;
  canvas->ice = h.ice != 0;
  for (std::size_t i = 0; i < canvas->palette.size(); ++i) {
    canvas->palette[i] = {h.palette[i][0], h.palette[i][1], h.palette[i][2]};
  }
  scene::Sauce& sauce = canvas->sauce;
  sauce.present = h.sauce_present != 0;
  sauce.file_size = h.file_size;
  sauce.data_type = static_cast<std::uint8_t>(h.data_type);
  sauce.file_type = static_cast<std::uint8_t>(h.file_type);
  for (std::size_t i = 0; i < sauce.tinfo.size(); ++i) {
    if (h.tinfo[i] < 0 || h.tinfo[i] > 0xFFFF) return refuse("SAUCE fields out of their range");
    sauce.tinfo[i] = static_cast<std::uint16_t>(h.tinfo[i]);
  }
  sauce.flags = static_cast<std::uint8_t>(h.flags);
  const struct {
    const TextField& field;
    std::size_t longest;
    const char* name;
    std::string& text;
  } texts[] = {{h.version, wire::version_bytes, "version", sauce.version},
               {h.title, wire::title_bytes, "title", sauce.title},
               {h.author, wire::author_bytes, "author", sauce.author},
               {h.group, wire::group_bytes, "group", sauce.group},
               {h.date, wire::date_bytes, "date", sauce.date},
               {h.font_name, wire::font_name_bytes, "font name", sauce.font_name}};
  for (const auto& text : texts) {
    Result<std::string> got = text_of(text.field, text.longest, text.name);
    if (!got) return refuse(got.reason().text);
    text.text = std::move(*got);
  }
  try {
    canvas->cells.resize(static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height));
    chunk_.resize(wire::cells_per_chunk * wire::cell_bytes);
  } catch (const std::bad_alloc&) {
    return refuse("no memory for a canvas of " + std::to_string(h.width) + " x " + std::to_string(h.height) + " cells");
  }
  canvas_ = std::move(canvas);
  cells_got_ = 0;
  return start_chunk();
}

bool ReportReader::start_chunk() {
  const std::size_t count = std::min(wire::cells_per_chunk, canvas_->cells.size() - cells_got_);
  return start(Part::canvas_cells, count * wire::cell_bytes);
}

bool ReportReader::take_chunk() {
  const std::size_t count = part_size_ / wire::cell_bytes;
  const int glyphs = canvas_->glyph_count();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = chunk_.data() + i * wire::cell_bytes;
    scene::Cell& cell = canvas_->cells[cells_got_ + i];
    cell.glyph = static_cast<std::uint16_t>(at[0] | at[1] << 8);
    // Glyphs run from 0 to the font's count less one: a glyph equal to the count is past its end.
    if (cell.glyph >= glyphs) {
      return refuse("cell " + std::to_string(cells_got_ + i) + " has glyph " + std::to_string(cell.glyph) +
                    ", past the font's " + std::to_string(glyphs));
    }
    if (at[8] > 1) return refuse("cell " + std::to_string(cells_got_ + i) + " has a blink flag of " + std::to_string(at[8]));
    cell.fg = {at[2], at[3], at[4]};
    cell.bg = {at[5], at[6], at[7]};
    cell.blink = at[8] != 0;
  }
  cells_got_ += count;
  if (cells_got_ < canvas_->cells.size()) return start_chunk();
  if (canvas_->font_kind == scene::FontKind::file) {
    canvas_->font.rows.resize(static_cast<std::size_t>(canvas_->font.glyph_count) * canvas_->font.height);
    return start(Part::font_rows, canvas_->font.rows.size());
  }
  return start_comments();
}

bool ReportReader::start_comments() {
  if (canvas_->sauce.comments.size() < static_cast<std::size_t>(header_.comment_count)) {
    return start(Part::comment, sizeof comment_);
  }
  chunk_ = {};
  part_ = Part::done;
  return false;
}

bool ReportReader::take_comment() {
  Result<std::string> text = text_of(comment_, wire::comment_bytes, "comment");
  if (!text) return refuse(text.reason().text);
  canvas_->sauce.comments.push_back(std::move(*text));
  return start_comments();
}

}  // namespace consoleart
