// The trial load: fork, limit, confine, run the loaders in turn over the caller's copy of the file, send the console (or the scene picture, framed) back through a pipe; the parent watches the clock, the child's end and its standard output, and checks the frame.
#include "trial_load.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <libtcod.hpp>

#include "descriptor_io.hpp"
#include "libtcod_ready.hpp"
#include "sandbox.hpp"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434  // the same number on every architecture
#endif

namespace consoleart {
namespace {

// Exit statuses of the child besides 0; anything the loader itself could make the child exit
// with lands in LoadEnd::failed.
constexpr int out_of_memory_status = 120;
constexpr int setup_failed_status = 121;

// Without a pidfd (kernels before 5.3), how often the parent looks whether a child that closed its
// pipes has ended.
constexpr int child_poll_milliseconds = 1;

// A complaint, and a loader's reason, is reported as one line of at most this many characters.
constexpr std::size_t longest_complaint = 200;

// What the child sends when the loaders are done; the cells follow, when the parent, having seen
// the size, keeps reading.
struct Report {
  std::int32_t loaded;      // the last loader's own result
  std::int32_t width;       // the console as that loader left it
  std::int32_t height;
  std::int32_t loader_tag;  // the tag of that loader
  std::int32_t counted;     // the counts below are known
  std::int32_t header_width;  // the size the file's header gives
  std::int32_t header_height;
  std::int64_t announced;   // cells the file's header announces
  std::int64_t present;     // of those, cells the file holds
  std::int32_t why;         // the loader's reason, Why::none when it gave none
  char reason[longest_complaint + 1];
  std::int32_t canvas;      // 1: a scene picture's frame follows in place of the console's cells
  char cut[longest_complaint + 1];  // the line that says the scene picture is cut short
};

// The scene picture's frame: this header, then width x height cells of wire_cell_bytes row by row,
// then (for a font of the file's own) font_glyphs x font_height rows, then comment_count comments.
struct TextField {
  std::uint8_t length;
  char text[64];
};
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

// A cell on the wire: glyph (little-endian), foreground and background RGB, blink (0 or 1).
constexpr std::size_t wire_cell_bytes = 9;
// Cells go through the pipe this many at a time.
constexpr std::size_t cells_per_chunk = 4096;
// What the report pipe holds at once: the most an unprivileged process may ask for by default.
constexpr int report_pipe_bytes = 1 << 20;

// The longest each SAUCE text may be: its field in the record (a comment line's 64 bytes).
constexpr std::size_t version_bytes = 2, title_bytes = 35, author_bytes = 20, group_bytes = 20, date_bytes = 8,
                      font_name_bytes = 22, comment_bytes = 64, most_comments = 255;

TextField text_field(const std::string& text) {
  TextField field{};
  field.length = static_cast<std::uint8_t>(std::min(text.size(), sizeof field.text));
  std::memcpy(field.text, text.data(), field.length);
  return field;
}

// The text of a field the child sent; false when it is longer than its SAUCE field.
bool text_of(const TextField& field, std::size_t longest, std::string& text) {
  if (field.length > longest) return false;
  text.assign(field.text, field.length);
  return true;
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
  header.comment_count = static_cast<std::int32_t>(std::min(sauce.comments.size(), most_comments));
  header.version = text_field(sauce.version);
  header.title = text_field(sauce.title);
  header.author = text_field(sauce.author);
  header.group = text_field(sauce.group);
  header.date = text_field(sauce.date);
  header.font_name = text_field(sauce.font_name);
  return header;
}

Report report_of(const LoadReport& outcome, const TCOD_Console& cells, int tag) {
  Report report{};
  report.loaded = outcome.loaded ? 1 : 0;
  report.width = outcome.canvas != nullptr ? outcome.canvas->width : cells.w;
  report.height = outcome.canvas != nullptr ? outcome.canvas->height : cells.h;
  report.canvas = outcome.canvas != nullptr ? 1 : 0;
  std::snprintf(report.cut, sizeof report.cut, "%s", outcome.cut.c_str());
  report.loader_tag = tag;
  report.counted = outcome.cells.known ? 1 : 0;
  report.header_width = outcome.cells.width;
  report.header_height = outcome.cells.height;
  report.announced = outcome.cells.announced;
  report.present = outcome.cells.present;
  report.why = static_cast<std::int32_t>(outcome.reason.why);
  std::snprintf(report.reason, sizeof report.reason, "%s", outcome.reason.text.c_str());
  return report;
}

// A descriptor this scope owns.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Virtual memory the process maps now, from /proc/self/statm (its first field, in pages).
bool mapped_bytes(std::size_t& bytes) {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return false;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  bytes = static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return read;
}

bool set_limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return setrlimit(resource, &limit) == 0;
}

// A console's size and cells, as plain memory: what the next loader starts from.
struct Cells {
  int width = 0;
  int height = 0;
  std::vector<TCOD_ConsoleTile> tiles;
};

Cells cells_of(const TCOD_Console& console) {
  return {console.w, console.h, std::vector<TCOD_ConsoleTile>(console.begin(), console.end())};
}

// Puts start's cells back into the console: in place when it has their size; otherwise (a loader
// of libtcod's resized it, so it is libtcod's and libtcod is loaded) a new console of libtcod's
// takes its place, and the old one's memory goes with that. False when there is no memory for it.
bool restore(TCOD_Console& console, const Cells& start) {
  if (console.w == start.width && console.h == start.height) {
    std::copy(start.tiles.begin(), start.tiles.end(), console.begin());
    return true;
  }
  tcod::ConsolePtr fresh{TCOD_console_new(start.width, start.height)};
  if (fresh == nullptr) return false;
  std::copy(start.tiles.begin(), start.tiles.end(), fresh->begin());
  std::swap(console, *fresh);
  return true;
}

bool any_needs_libtcod(const std::vector<Loader>& loaders) {
  return std::any_of(loaders.begin(), loaders.end(), [](const Loader& loader) { return loader.needs_libtcod; });
}

off_t printed_so_far(int capture) { return lseek(capture, 0, SEEK_END); }

// The scene picture's frame, written part by part; false once a write fails (the parent stopped).
bool send_canvas(int fd, const scene::Canvas& canvas) {
  const CanvasHeader header = header_of(canvas);
  if (!write_all(fd, &header, sizeof header)) return false;
  std::vector<std::uint8_t> chunk(cells_per_chunk * wire_cell_bytes);
  for (std::size_t first = 0; first < canvas.cells.size(); first += cells_per_chunk) {
    const std::size_t count = std::min(cells_per_chunk, canvas.cells.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      const scene::Cell& cell = canvas.cells[first + i];
      std::uint8_t* wire = chunk.data() + i * wire_cell_bytes;
      wire[0] = static_cast<std::uint8_t>(cell.glyph & 0xFF);
      wire[1] = static_cast<std::uint8_t>(cell.glyph >> 8);
      wire[2] = cell.fg.r, wire[3] = cell.fg.g, wire[4] = cell.fg.b;
      wire[5] = cell.bg.r, wire[6] = cell.bg.g, wire[7] = cell.bg.b;
      wire[8] = cell.blink ? 1 : 0;
    }
    if (!write_all(fd, chunk.data(), count * wire_cell_bytes)) return false;
  }
  if (canvas.font_kind == scene::FontKind::file && !write_all(fd, canvas.font.rows.data(), canvas.font.rows.size())) {
    return false;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(header.comment_count); ++i) {
    const TextField comment = text_field(canvas.sauce.comments[i]);
    if (!write_all(fd, &comment, sizeof comment)) return false;
  }
  return true;
}

// Runs the loader, turning an allocation that fails into the child's out-of-memory status.
LoadReport run_loader(const LoadAction& load, TCOD_Console& console, const LoadInput& input) {
  try {
    return load(console, input);
  } catch (const std::bad_alloc&) {
    _exit(out_of_memory_status);
  }
}

// The confinement's filter and capability count, built once in the process that forks the children.
const Confinement& prepared_confinement() {
  static const Confinement prepared;
  return prepared;
}

[[noreturn]] void run_child(const tcod::ConsolePtr& current, const Input& input, const std::vector<Loader>& loaders,
                            const LoadLimits& limits, const Confinement& confinement, pid_t parent, int report_fd,
                            int stdout_fd) {
  // Whatever ends the viewer ends the trial with it: a signal, a crash, a kill.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(setup_failed_status);
  // Whatever the loader prints goes to the parent, which keeps its first line as the complaint;
  // standard error is the parent's, for its own one-line reports.
  if (dup2(stdout_fd, STDOUT_FILENO) < 0) _exit(setup_failed_status);
  close(stdout_fd);
  const int copy = input.fd();
  // Nothing the caller holds open (a display connection, a library's in-memory file) goes along.
  close_all_but({report_fd, copy});
  // The loader reads no standard input and writes nothing on standard error.
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
  }
  // A fault must end the child by its signal, not by a handler SDL or a sanitizer installed.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU}) std::signal(fault, SIG_DFL);
  std::size_t mapped = 0;
  if (!mapped_bytes(mapped)) _exit(setup_failed_status);
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  std::size_t extra = limits.extra_address_space_bytes;
  for (const Loader& loader : loaders) extra = std::max(extra, loader.address_space_bytes);
  const auto address_space = static_cast<rlim_t>(mapped + extra);
  // Processor time past the soft limit raises SIGXCPU; the hard limit a second later kills.
  if (!set_limit(RLIMIT_CPU, cpu, cpu + 1) || !set_limit(RLIMIT_CORE, 0, 0) ||
      !set_limit(RLIMIT_AS, address_space, address_space)) {
    _exit(setup_failed_status);
  }
  void* const bytes = mmap(nullptr, input.size(), PROT_READ, MAP_PRIVATE, copy, 0);
  if (bytes == MAP_FAILED) _exit(setup_failed_status);
  // The loaders load into the fork's copy of current, which is the child's own. With no current,
  // a blank cell: libtcod's console when a loader calls libtcod, else one in plain memory (a
  // child that loads no libtcod can make no console of libtcod's). Nothing here is freed: the
  // child ends with _exit.
  tcod::ConsolePtr made;
  TCOD_ConsoleTile blank_cell{' ', {255, 255, 255, 255}, {0, 0, 0, 255}};
  TCOD_Console blank{};
  TCOD_Console* console = current.get();
  if (console == nullptr && any_needs_libtcod(loaders)) {
    made.reset(TCOD_console_new(1, 1));
    if (made == nullptr) _exit(setup_failed_status);
    console = made.get();
  } else if (console == nullptr) {
    blank.w = 1;
    blank.h = 1;
    blank.elements = 1;
    blank.tiles = &blank_cell;
    console = &blank;
  }
  // Each loader but the last prints into a file of its own, since what it prints counts only if
  // it gives a picture, and then it must have printed nothing.
  Cells start;
  int capture = -1;
  int real_stdout = -1;
  if (loaders.size() > 1) {
    try {
      start = cells_of(*console);
    } catch (const std::bad_alloc&) {
      _exit(out_of_memory_status);
    }
    capture = memfd_create("loader output", 0);
    real_stdout = dup(STDOUT_FILENO);
    if (capture < 0 || real_stdout < 0 || dup2(capture, STDOUT_FILENO) < 0) {
      _exit(setup_failed_status);
    }
  }
  // From here on untrusted bytes are parsed: the child keeps only what it needs.
  if (!confine({copy, report_fd, capture, real_stdout}, confinement)) _exit(setup_failed_status);

  // libtcod's loaders open the copy by name: this process's descriptor for it.
  const std::string copy_path = "/proc/self/fd/" + std::to_string(copy);
  const LoadInput file{{static_cast<const char*>(bytes), input.size()}, copy_path.c_str()};
  LoadReport outcome;
  const Loader* used = nullptr;
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    const bool last = i + 1 == loaders.size();
    if (i > 0 && !restore(*console, start)) _exit(out_of_memory_status);
    if (last && loaders.size() > 1) dup2(real_stdout, STDOUT_FILENO);
    const off_t printed_before = last ? 0 : printed_so_far(capture);
    used = &loaders[i];
    outcome = run_loader(used->load, *console, file);
    // Bytes the loader left in stdio's buffer count as printed too.
    std::fflush(stdout);
    if (last || (outcome.loaded && !outcome.reason && printed_so_far(capture) == printed_before)) break;
  }
  // A loader of our own leaves its console in memory of its own, in place of the one it was given.
  const TCOD_Console left = outcome.plain != nullptr ? outcome.plain->view() : *console;
  const TCOD_Console& cells = left;
  const Report report = report_of(outcome, cells, used != nullptr ? used->tag : -1);
  // A parent that refuses the size closes its end; the write then fails and the child just ends.
  if (write_all(report_fd, &report, sizeof report)) {
    if (outcome.canvas != nullptr) {
      send_canvas(report_fd, *outcome.canvas);
    } else if (cells.w > 0 && cells.h > 0) {
      write_all(report_fd, cells.tiles, sizeof(TCOD_ConsoleTile) * static_cast<std::size_t>(cells.w) * cells.h);
    }
  }
  // No exit handlers: they belong to the parent (its window, its sanitizer's leak check).
  _exit(0);
}

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end.reset(fds[0]);
      write_end.reset(fds[1]);
    }
  }
};

// The report as it arrives: the header, then (once the size is accepted) the cells, straight into
// the console that will hold them; or a scene picture's frame, each part checked before room is
// made for the next.
class ReportReader {
 public:
  // plain: the console's cells come into memory of our own, not a console of libtcod's.
  ReportReader(const SizeCheck& accept, bool plain) : accept_(accept), plain_(plain) {}

  // Reads what is there; false once nothing more is wanted or can come.
  bool read_from(int fd) {
    const ssize_t got = read_some(fd, target() + part_got_, part_size_ - part_got_);
    if (got <= 0) return false;
    part_got_ += static_cast<std::size_t>(got);
    return part_got_ < part_size_ || next_part();
  }

  bool has_report() const { return part_ != Part::report; }
  const Report& report() const { return report_; }
  bool refused() const { return refused_; }
  bool no_cells() const { return no_cells_; }
  // Why the frame is none a parser makes; empty while it is sound.
  const std::string& bad_frame() const { return bad_frame_; }
  bool complete() const { return (picture_ != nullptr || plain_picture_ != nullptr) && part_ == Part::done; }
  bool canvas_complete() const { return canvas_ != nullptr && part_ == Part::done; }
  tcod::ConsolePtr take_picture() { return std::move(picture_); }
  std::shared_ptr<const PlainConsole> take_plain_picture() { return std::move(plain_picture_); }
  std::shared_ptr<const scene::Canvas> take_canvas() { return std::move(canvas_); }

 private:
  enum class Part { report, console_cells, canvas_header, canvas_cells, font_rows, comment, done };

  char* target() {
    switch (part_) {
      case Part::report: return reinterpret_cast<char*>(&report_);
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

  bool start(Part part, std::size_t size) {
    part_ = part;
    part_size_ = size;
    part_got_ = 0;
    return size > 0 || next_part();
  }

  bool refuse_frame(std::string why) {
    bad_frame_ = std::move(why);
    canvas_.reset();
    part_ = Part::done;
    return false;
  }

  // The part just read is whole: what it says, and the next.
  bool next_part() {
    switch (part_) {
      case Part::report:
        if (report_.canvas != 0) return start(Part::canvas_header, sizeof header_);
        return start_cells();
      case Part::console_cells: part_ = Part::done; return false;
      case Part::canvas_header: return start_canvas();
      case Part::canvas_cells: return take_chunk();
      case Part::font_rows: return start_comments();
      case Part::comment: return take_comment();
      case Part::done: break;
    }
    return false;
  }

  bool start_cells() {
    // A loader can leave a console of any size, negative ones included.
    if (report_.width < 1 || report_.height < 1) {
      no_cells_ = true;
      part_ = Part::done;
      return false;
    }
    if (!accept_(report_.width, report_.height)) {
      refused_ = true;
      part_ = Part::done;
      return false;
    }
    if (plain_) {
      try {
        plain_picture_ = std::make_shared<PlainConsole>(report_.width, report_.height, TCOD_ConsoleTile{});
      } catch (const std::bad_alloc&) {
        return false;
      }
    } else {
      picture_.reset(TCOD_console_new(report_.width, report_.height));
      if (picture_ == nullptr) return false;
    }
    return start(Part::console_cells,
                 sizeof(TCOD_ConsoleTile) * static_cast<std::size_t>(report_.width) * report_.height);
  }

  // The header's sizes within scene_limits and its values ones a parser gives; then room for the cells.
  bool start_canvas() {
    const CanvasHeader& h = header_;
    if (h.format <= static_cast<std::int32_t>(scene::Format::unknown) ||
        h.format > static_cast<std::int32_t>(scene::Format::tundra)) {
      return refuse_frame("a format of " + std::to_string(h.format));
    }
    if (h.width < 1 || h.height < 1 || h.width > scene_limits.max_columns ||
        static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) > scene_limits.max_cells ||
        h.width != report_.width || h.height != report_.height) {
      return refuse_frame(std::to_string(h.width) + " x " + std::to_string(h.height) + " cells");
    }
    const bool own_font = h.font_kind == static_cast<std::int32_t>(scene::FontKind::file);
    if (!own_font && h.font_kind != static_cast<std::int32_t>(scene::FontKind::builtin_vga_8x16)) {
      return refuse_frame("a font kind of " + std::to_string(h.font_kind));
    }
    if (own_font && (h.font_height < 1 || h.font_height > 32 || (h.font_glyphs != 256 && h.font_glyphs != 512))) {
      return refuse_frame("a font of " + std::to_string(h.font_glyphs) + " glyphs " + std::to_string(h.font_height) +
                          " rows high");
    }
    if (h.cell_width != 8 && h.cell_width != 9) return refuse_frame("cells " + std::to_string(h.cell_width) + " wide");
    if ((h.ice != 0 && h.ice != 1) || (h.sauce_present != 0 && h.sauce_present != 1)) return refuse_frame("a flag not 0 or 1");
    if (h.comment_count < 0 || h.comment_count > static_cast<std::int32_t>(most_comments) ||
        h.data_type < 0 || h.data_type > 255 || h.file_type < 0 || h.file_type > 255 || h.flags < 0 || h.flags > 255) {
      return refuse_frame("SAUCE fields out of their range");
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
      if (h.tinfo[i] < 0 || h.tinfo[i] > 0xFFFF) return refuse_frame("SAUCE fields out of their range");
      sauce.tinfo[i] = static_cast<std::uint16_t>(h.tinfo[i]);
    }
    sauce.flags = static_cast<std::uint8_t>(h.flags);
    if (!text_of(h.version, version_bytes, sauce.version) || !text_of(h.title, title_bytes, sauce.title) ||
        !text_of(h.author, author_bytes, sauce.author) || !text_of(h.group, group_bytes, sauce.group) ||
        !text_of(h.date, date_bytes, sauce.date) || !text_of(h.font_name, font_name_bytes, sauce.font_name)) {
      return refuse_frame("a SAUCE text longer than its field");
    }
    canvas->cells.resize(static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height));
    canvas_ = std::move(canvas);
    chunk_.resize(cells_per_chunk * wire_cell_bytes);
    cells_got_ = 0;
    return start_chunk();
  }

  bool start_chunk() {
    const std::size_t count = std::min(cells_per_chunk, canvas_->cells.size() - cells_got_);
    return start(Part::canvas_cells, count * wire_cell_bytes);
  }

  bool take_chunk() {
    const std::size_t count = part_size_ / wire_cell_bytes;
    const int glyphs = canvas_->glyph_count();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* wire = chunk_.data() + i * wire_cell_bytes;
      scene::Cell& cell = canvas_->cells[cells_got_ + i];
      cell.glyph = static_cast<std::uint16_t>(wire[0] | wire[1] << 8);
      if (cell.glyph >= glyphs || wire[8] > 1) return refuse_frame("a cell no parser makes");
      cell.fg = {wire[2], wire[3], wire[4]};
      cell.bg = {wire[5], wire[6], wire[7]};
      cell.blink = wire[8] != 0;
    }
    cells_got_ += count;
    if (cells_got_ < canvas_->cells.size()) return start_chunk();
    if (canvas_->font_kind == scene::FontKind::file) {
      canvas_->font.rows.resize(static_cast<std::size_t>(canvas_->font.glyph_count) * canvas_->font.height);
      return start(Part::font_rows, canvas_->font.rows.size());
    }
    return start_comments();
  }

  bool start_comments() {
    if (canvas_->sauce.comments.size() < static_cast<std::size_t>(header_.comment_count)) {
      return start(Part::comment, sizeof comment_);
    }
    chunk_ = {};
    part_ = Part::done;
    return false;
  }

  bool take_comment() {
    std::string text;
    if (!text_of(comment_, comment_bytes, text)) return refuse_frame("a SAUCE comment longer than 64 bytes");
    canvas_->sauce.comments.push_back(std::move(text));
    return start_comments();
  }

  const SizeCheck& accept_;
  Part part_ = Part::report;
  std::size_t part_size_ = sizeof(Report);
  std::size_t part_got_ = 0;
  Report report_{};
  bool plain_;
  tcod::ConsolePtr picture_;
  std::shared_ptr<PlainConsole> plain_picture_;
  CanvasHeader header_{};
  std::shared_ptr<scene::Canvas> canvas_;
  std::vector<std::uint8_t> chunk_;
  std::size_t cells_got_ = 0;
  TextField comment_{};
  bool refused_ = false;
  bool no_cells_ = false;
  std::string bad_frame_;
};

// The first line of what the loader printed, as plain text.
std::string first_line(std::string_view printed) {
  std::string line;
  for (const char c : printed) {
    if (c == '\n' || line.size() == longest_complaint) break;
    line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? "(no text)" : line;
}

LoadResult classify(bool timed_out, int status, ReportReader& reader, const std::string& printed) {
  LoadResult result;
  const Report& report = reader.report();
  const bool clean_exit = !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!reader.bad_frame().empty()) {
    result.end = LoadEnd::bad_report;
    result.complaint = reader.bad_frame();
  } else if (reader.no_cells() && clean_exit && printed.empty() && report.why == 0) {
    result.end = LoadEnd::no_cells;
    result.width = report.width;
    result.height = report.height;
  } else if (reader.refused()) {
    result.end = LoadEnd::too_large;
    result.width = report.width;
    result.height = report.height;
  } else if (timed_out || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    result.end = LoadEnd::timed_out;
  } else if (WIFSIGNALED(status)) {
    result.end = LoadEnd::crashed;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status) {
    result.end = LoadEnd::out_of_memory;
  } else if (!clean_exit || !reader.has_report()) {
    result.end = LoadEnd::failed;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (!printed.empty()) {
    result.end = LoadEnd::complained;
    result.complaint = first_line(printed);
  } else if (report.why != 0) {
    result.end = LoadEnd::refused;
    result.reason = {static_cast<Why>(report.why), std::string{report.reason, strnlen(report.reason, sizeof report.reason)}};
  } else if (report.canvas != 0) {
    if (reader.canvas_complete()) {
      result.end = LoadEnd::loaded;
      result.width = report.width;
      result.height = report.height;
      result.canvas = reader.take_canvas();
      result.cut = std::string{report.cut, strnlen(report.cut, sizeof report.cut)};
    } else {
      result.end = LoadEnd::failed;
    }
  } else if (!reader.complete()) {
    result.end = LoadEnd::failed;
  } else {
    result.end = report.loaded != 0 ? LoadEnd::loaded : LoadEnd::not_a_picture;
    result.width = report.width;
    result.height = report.height;
    result.picture = reader.take_picture();
    result.plain_picture = reader.take_plain_picture();
  }
  // Whatever the loader made of it, what the file's header says comes back too.
  if (reader.has_report()) {
    result.loader_tag = report.loader_tag;
    result.cells = {report.counted != 0, report.announced, report.present, report.header_width, report.header_height};
  }
  return result;
}

LoadResult not_read(const Input& input) {
  LoadResult result;
  switch (input.end()) {
    case InputEnd::read: break;
    case InputEnd::unreadable:
      result.end = LoadEnd::unreadable;
      result.error_number = input.error_number();
      break;
    case InputEnd::empty: result.end = LoadEnd::file_empty; break;
    case InputEnd::too_large: result.end = LoadEnd::file_too_large; break;
    case InputEnd::abandoned:  // the caller, who gave up, knows why
      result.end = LoadEnd::unreadable;
      result.error_number = ECANCELED;
      break;
  }
  return result;
}

}  // namespace

LoadResult trial_load(const tcod::ConsolePtr& current, const std::string& file, const PathLoadAction& load,
                      const SizeCheck& accept, const LoadLimits& limits) {
  const Loader by_name{[load](TCOD_Console& console, const LoadInput& input) {
                         LoadReport report;
                         report.loaded = load(console, input.path);
                         return report;
                       },
                       0};
  return trial_load(current, file, std::vector<Loader>{by_name}, accept, limits);
}

LoadResult trial_load(const tcod::ConsolePtr& current, const std::string& file, const std::vector<Loader>& loaders,
                      const SizeCheck& accept, const LoadLimits& limits) {
  return trial_load(current, read_input(file, limits.largest_file_bytes), loaders, accept, limits);
}

LoadResult trial_load(const tcod::ConsolePtr& current, const Input& input, const std::vector<Loader>& loaders,
                      const SizeCheck& accept, const LoadLimits& limits) {
  if (input.end() != InputEnd::read) return not_read(input);
  LoadResult not_started;
  if (loaders.empty()) return not_started;
  // The child can load no library: libtcod is loaded here, when a program loads it on demand.
  if (any_needs_libtcod(loaders)) {
    if (const Status ready = prepare_for_libtcod(); !ready) {
      not_started.complaint = ready.reason().text;
      return not_started;
    }
  }
  Pipe report;
  Pipe output;
  if (!report.read_end.ok() || !output.read_end.ok()) {
    not_started.error_number = errno;
    return not_started;
  }
  // Room in the report pipe for a console or a scene picture of the usual sizes, so that the child
  // writes it at once and ends, and the parent reads it in a few calls (a kernel that allows less
  // keeps its own size).
  fcntl(report.write_end.get(), F_SETPIPE_SZ, report_pipe_bytes);
  // Anything still buffered would be written a second time by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const Confinement& confinement = prepared_confinement();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    not_started.error_number = errno;
    return not_started;
  }
  if (child == 0) {
    report.read_end.reset();
    output.read_end.reset();
    run_child(current, input, loaders, limits, confinement, parent, report.write_end.get(), output.write_end.get());
  }
  const auto deadline = std::chrono::steady_clock::now() + limits.wall_time;
  report.write_end.reset();
  output.write_end.reset();
  // The kernel says when the child ends, through a pidfd polled with the pipes; without one the
  // parent looks every millisecond once the pipes are closed.
  Descriptor ended{static_cast<int>(syscall(SYS_pidfd_open, child, 0))};

  ReportReader reader(accept, !any_needs_libtcod(loaders));
  std::string printed;
  bool timed_out = false;
  bool reaped = false;
  int status = 0;
  while (report.read_end.ok() || output.read_end.ok() || !reaped) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd watched[3];
    nfds_t count = 0;
    if (report.read_end.ok()) watched[count++] = {report.read_end.get(), POLLIN, 0};
    if (output.read_end.ok()) watched[count++] = {output.read_end.get(), POLLIN, 0};
    if (ended.ok()) watched[count++] = {ended.get(), POLLIN, 0};
    const bool looking = !ended.ok() && count == 0;
    const int ready = poll(watched, count, looking ? child_poll_milliseconds : static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      timed_out = true;  // cannot watch the child any more: treat it as one that never ends
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == report.read_end.get()) {
        if (!reader.read_from(report.read_end.get())) report.read_end.reset();
      } else if (watched[i].fd == output.read_end.get()) {
        char buffer[4096];
        const ssize_t got = read_some(output.read_end.get(), buffer, sizeof buffer);
        if (got <= 0) {
          output.read_end.reset();
        } else if (printed.size() < longest_complaint) {
          printed.append(buffer, static_cast<std::size_t>(got));
        }
      } else {
        ended.reset();
      }
    }
    // A refused size, or a frame refused, needs nothing more from the child.
    if (reader.refused() || !reader.bad_frame().empty()) break;
    if (!ended.ok() && !reaped) {
      const pid_t got = waitpid(child, &status, WNOHANG);
      reaped = got == child || (got < 0 && errno == ECHILD);
    }
  }
  if (!reaped) {
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return classify(timed_out, status, reader, printed);
}

}  // namespace consoleart
