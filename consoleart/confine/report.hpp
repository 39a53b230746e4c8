// The trial load's report from child to parent: the wire format, its writer and checking reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <libtcod.hpp>

#include "art_format.hpp"
#include "result.hpp"
#include "trial_load.hpp"

namespace consoleart {

// A loader's reason, the cut line and a complaint travel as one line of at most this many bytes.
inline constexpr std::size_t longest_line_bytes = 200;

namespace wire {

// What the child sends when the loaders are done. The console's cells follow (TCOD_ConsoleTile
// as this build lays it out: parent and child are one program), once the parent, having seen the
// size, keeps reading; or, with canvas 1, the scene picture's frame.
struct Report {
  std::int32_t loaded;        // the last loader's own result, 0 or 1
  std::int32_t width;         // the console as that loader left it (the canvas's, for a canvas)
  std::int32_t height;
  std::int32_t loader_tag;    // the tag of that loader
  std::int32_t counted;       // 1: the counts below are known
  std::int32_t header_width;  // the size the file's header gives
  std::int32_t header_height;
  std::int64_t announced;     // cells the file's header announces
  std::int64_t present;       // of those, cells the file holds
  std::int32_t why;           // the loader's reason, Why::none when it gave none
  char reason[longest_line_bytes + 1];  // NUL-terminated
  std::int32_t canvas;        // 1: a scene picture's frame follows in place of the console's cells
  char cut[longest_line_bytes + 1];     // the line that says the picture is cut short
};

// A SAUCE text: its length, then its bytes.
struct TextField {
  std::uint8_t length;
  char text[64];
};

// The scene picture's frame: this header, then width x height cells of cell_bytes row by row
// (in chunks of cells_per_chunk), then for a font of the file's own font_glyphs x font_height
// rows of a byte, then comment_count comments as TextFields.
struct CanvasHeader {
  std::int32_t format;  // scene::Format
  std::int32_t width;
  std::int32_t height;
  std::int32_t font_kind;  // scene::FontKind
  std::int32_t font_height;
  std::int32_t font_glyphs;
  std::int32_t cell_width;
  std::int32_t ice;
  std::uint8_t palette[16][3];
  std::int32_t sauce_present;
  std::uint32_t file_size;
  std::int32_t data_type;
  std::int32_t file_type;
  std::int32_t tinfo[4];
  std::int32_t flags;
  std::int32_t comment_count;
  TextField version, title, author, group, date, font_name;
};

// A cell: glyph (little-endian 16 bits), foreground and background RGB, blink (0 or 1).
inline constexpr std::size_t cell_bytes = 9;
inline constexpr std::size_t cells_per_chunk = 4096;

// The longest each SAUCE text may be: its field in the record (a comment line's 64 bytes).
inline constexpr std::size_t version_bytes = 2, title_bytes = 35, author_bytes = 20, group_bytes = 20,
                             date_bytes = 8, font_name_bytes = 22, comment_bytes = 64, most_comments = 255;

}  // namespace wire

// Writes the report of the loader tagged tag, which gave outcome and left cells: the fixed
// report, then outcome's canvas framed, or else cells' cells. The reason names what failed (a
// parent that refuses the size closes its end, and the write then fails).
Status write_report(int fd, const LoadReport& outcome, const TCOD_Console& cells, int tag);

// The fixed report as the parent took it, every field checked.
struct ReportFields {
  bool loaded = false;
  int width = 0;
  int height = 0;
  int loader_tag = -1;
  CellCount cells;
  Reason reason;
  bool canvas = false;
  std::string cut;
};

// The report as it arrives: the fixed report, then (once the size is accepted) the cells, straight
// into the console that will hold them; or a scene picture's frame, each part checked before room
// is made for the next. Every field is checked against what the child may send: a loader tag
// among tags, a reason of none..last_why, a canvas within scene_limits whose glyphs are all below
// its font's glyph count, texts within their fields, parts whose counts agree.
class ReportReader {
 public:
  // plain: the console's cells come into memory of our own, not a console of libtcod's.
  ReportReader(SizeCheck accept, bool plain, std::vector<int> tags);

  // Reads what is there; false once nothing more is wanted or can come.
  bool read_from(int fd);

  // The fixed report came whole and sound.
  bool has_report() const { return has_report_; }
  const ReportFields& report() const { return fields_; }
  // The size was refused by accept (too_large), or has no cells (width or height below 1).
  bool size_refused() const { return size_refused_; }
  bool no_cells() const { return no_cells_; }
  // Why what came is no report the child makes (Why::bad_header); ok while it is sound.
  const Status& sound() const { return sound_; }
  // Where the report stopped before its end, the pipe closed (Why::truncated); ok while it is whole
  // so far, and when nothing came at all.
  Status whole() const;
  bool complete() const { return (picture_ != nullptr || plain_picture_ != nullptr) && part_ == Part::done; }
  bool canvas_complete() const { return canvas_ != nullptr && part_ == Part::done; }
  tcod::ConsolePtr take_picture() { return std::move(picture_); }
  std::shared_ptr<const PlainConsole> take_plain_picture() { return std::move(plain_picture_); }
  std::shared_ptr<const scene::Canvas> take_canvas() { return std::move(canvas_); }

 private:
  enum class Part { report, console_cells, canvas_header, canvas_cells, font_rows, comment, done };

  char* target();
  bool start(Part part, std::size_t size);
  bool refuse(std::string why);
  bool next_part();
  bool take_report();
  bool start_cells();
  bool start_canvas();
  bool start_chunk();
  bool take_chunk();
  bool start_comments();
  bool take_comment();

  SizeCheck accept_;
  bool plain_;
  std::vector<int> tags_;
  Part part_ = Part::report;
  std::size_t part_size_ = sizeof(wire::Report);
  std::size_t part_got_ = 0;
  bool ended_ = false;  // the pipe closed
  wire::Report wire_report_{};
  ReportFields fields_;
  bool has_report_ = false;
  tcod::ConsolePtr picture_;
  std::shared_ptr<PlainConsole> plain_picture_;
  wire::CanvasHeader header_{};
  std::shared_ptr<scene::Canvas> canvas_;
  std::vector<std::uint8_t> chunk_;
  std::size_t cells_got_ = 0;
  wire::TextField comment_{};
  bool size_refused_ = false;
  bool no_cells_ = false;
  Status sound_;
};

}  // namespace consoleart
