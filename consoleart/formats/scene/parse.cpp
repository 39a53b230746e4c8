// The scene formats' entry points: colours, limits, the format by bytes or name, and the dispatch to each parser.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "internal.hpp"

namespace consoleart::scene {

// The limits' byte budget counts on this size.
static_assert(sizeof(Cell) == 10, "a cell is 10 bytes");

const char* name_of(Format format) {
  switch (format) {
    case Format::ansi: return "ansi";
    case Format::pcboard: return "pcboard";
    case Format::bin: return "bin";
    case Format::xbin: return "xbin";
    case Format::adf: return "adf";
    case Format::idf: return "idf";
    case Format::tundra: return "tundra";
    case Format::unknown: break;
  }
  return "unknown";
}

const std::array<Rgb, 16>& vga_palette() {
  static const std::array<Rgb, 16> palette = {{
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  }};
  return palette;
}

Rgb xterm_colour(int index) {
  // ANSI's colour order (black, red, green, yellow, blue, magenta, cyan, white) in VGA's.
  static constexpr int vga_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr std::uint8_t cube_level[6] = {0, 95, 135, 175, 215, 255};
  index = std::clamp(index, 0, 255);
  if (index < 16) return vga_palette()[vga_of_ansi[index & 7] | (index & 8)];
  if (index < 232) {
    const int i = index - 16;
    return Rgb{cube_level[i / 36], cube_level[(i / 6) % 6], cube_level[i % 6]};
  }
  const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return Rgb{grey, grey, grey};
}

namespace detail {

Reason check_width(int width, const Limits& limits) {
  if (width <= 0) return problem(Why::empty, "the picture has no columns");
  if (width > limits.max_columns)
    return problem(Why::too_wide, std::to_string(width) + " columns, more than the limit of " +
                                         std::to_string(limits.max_columns));
  return {};
}

std::array<Cell, 256> attribute_table(const std::array<Rgb, 16>& palette, bool ice, bool bank_bit) {
  std::array<Cell, 256> table{};
  for (int a = 0; a < 256; ++a) {
    Cell& c = table[a];
    const int fg = a & 0x0F;
    const int bg = a >> 4;
    c.glyph = bank_bit && (fg & 8) ? 256 : 0;
    c.fg = palette[bank_bit ? fg & 7 : fg];
    c.bg = palette[ice ? bg : bg & 7];
    c.blink = !ice && bg >= 8;
  }
  return table;
}

int ansi_width(const Sauce& sauce, const Options& options) {
  constexpr int default_columns = 80;
  if (options.columns > 0) return options.columns;
  if (sauce.present && sauce.data_type == 1 && sauce.tinfo[0] > 0) return sauce.tinfo[0];
  return default_columns;
}

bool resolve_ice(Ice choice, bool automatic) {
  return choice == Ice::on || (choice == Ice::automatic && automatic);
}

}  // namespace detail

Format format_from_name(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return Format::unknown;
  std::string ext(base.substr(dot + 1));
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Entry {
    const char* ext;
    Format format;
  };
  static constexpr Entry table[] = {
      {"ans", Format::ansi}, {"asc", Format::ansi}, {"diz", Format::ansi},   {"nfo", Format::ansi},
      {"ice", Format::ansi}, {"bin", Format::bin},  {"xb", Format::xbin},    {"adf", Format::adf},
      {"idf", Format::idf},  {"pcb", Format::pcboard}, {"tnd", Format::tundra},
  };
  for (const Entry& e : table)
    if (ext == e.ext) return e.format;
  return Format::unknown;
}

namespace {

bool starts_with(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

bool is_hex(std::uint8_t c) { return std::isxdigit(c) != 0; }

// PCBoard's colour code "@X" and two hex digits, somewhere in the first bytes.
bool has_pcboard_code(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t look_bytes = 4096;
  const std::size_t n = std::min(size, look_bytes);
  for (std::size_t i = 0; i + 3 < n; ++i)
    if (data[i] == '@' && data[i + 1] == 'X' && is_hex(data[i + 2]) && is_hex(data[i + 3])) return true;
  return false;
}

}  // namespace

Format sniff(const std::uint8_t* data, std::size_t size, std::string_view file_name) {
  if (starts_with(data, size, "XBIN\x1a", 5)) return Format::xbin;
  if (starts_with(data, size, "\x18TUNDRA24", 9)) return Format::tundra;
  if (starts_with(data, size, "\x04" "1.4", 4)) return Format::idf;
  const Sauce sauce = split_sauce(data, size).sauce;
  if (sauce.present) {
    if (sauce.data_type == 5) return Format::bin;
    if (sauce.data_type == 6) return Format::xbin;
    if (sauce.data_type == 1 && sauce.file_type == 4) return Format::pcboard;
    if (sauce.data_type == 1 && sauce.file_type == 8) return Format::tundra;
  }
  const Format by_name = format_from_name(file_name);
  if (by_name != Format::unknown) return by_name;
  if (has_pcboard_code(data, size)) return Format::pcboard;
  return Format::ansi;
}

ParseResult parse(const std::uint8_t* data, std::size_t size, const Options& options) {
  if (data == nullptr || size == 0) return detail::failed(Why::empty, "the file is empty");
  Options o = options;
  o.limits.max_columns = std::clamp(o.limits.max_columns, 1, hard_max_columns);
  o.limits.max_cells = std::clamp<std::size_t>(o.limits.max_cells, 1, hard_max_cells);
  const Format format = o.format == Format::unknown ? sniff(data, size, o.file_name) : o.format;
  const SauceSplit split = split_sauce(data, size);

  ParseResult result;
  switch (format) {
    case Format::ansi: result = detail::parse_ansi(data, split.art_size, split.sauce, o, false); break;
    case Format::pcboard: result = detail::parse_ansi(data, split.art_size, split.sauce, o, true); break;
    case Format::bin: result = detail::parse_bin(data, split.art_size, split.sauce, o); break;
    case Format::xbin: result = detail::parse_xbin(data, split.art_size, split.sauce, o); break;
    case Format::adf: result = detail::parse_adf(data, split.art_size, split.sauce, o); break;
    case Format::idf: result = detail::parse_idf(data, split.art_size, split.sauce, o); break;
    case Format::tundra: result = detail::parse_tundra(data, split.art_size, split.sauce, o); break;
    case Format::unknown: return detail::failed(Why::bad_header, "no format to read the file as");
  }
  if (!result.ok()) {
    result.canvas = Canvas{};
    return result;
  }
  result.canvas.format = format;
  result.canvas.sauce = split.sauce;
  return result;
}

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  static constexpr Format formats[] = {Format::ansi, Format::pcboard, Format::bin, Format::xbin,
                                       Format::adf,  Format::idf,     Format::tundra};
  Options options;
  options.limits.max_cells = std::size_t{1} << 20;  // fuzzing wants many runs a second
  for (const Format f : formats) {
    options.format = f;
    const ParseResult r = parse(data, size, options);
    if (r.ok() && r.canvas.cells.size() != static_cast<std::size_t>(r.canvas.width) * r.canvas.height)
      __builtin_trap();
  }
  (void)sniff(data, size, "x.ans");
  return 0;
}

}  // namespace consoleart::scene
