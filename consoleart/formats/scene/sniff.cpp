// The scene formats' names, and the format a file's bytes, SAUCE record or name call for.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "internal.hpp"

namespace consoleart::scene {

// Decides which scene format a file holds and gives each format its printable name. sniff asks the
// strongest evidence first: the magic bytes at the start, then the SAUCE record, then the
// extension through format_from_name, then a PCBoard colour code near the start, and it settles on
// ANSI when nothing matches. The first answer is returned, so the order of the checks is part of
// the result.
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

Format format_from_name(std::string_view file_name) {
  // Cutting to the base name first keeps a dot in a directory from passing as an extension:
  // "art.bin/readme" has none.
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
  // Written as i + 3 < n because n is unsigned: n - 3 would wrap to a huge number for a file of
  // one or two bytes.
  for (std::size_t i = 0; i + 3 < n; ++i)
    if (data[i] == '@' && data[i + 1] == 'X' && is_hex(data[i + 2]) && is_hex(data[i + 3])) return true;
  return false;
}

}  // namespace

Format sniff(const std::uint8_t* data, std::size_t size, std::string_view file_name) {
  if (starts_with(data, size, "XBIN\x1a", 5)) return Format::xbin;
  if (starts_with(data, size, "\x18TUNDRA24", 9)) return Format::tundra;
  // The literal is split because "\x041" would be read as one hex escape that swallows the digit
  // 1.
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
  // sniff therefore never returns Format::unknown, even for empty data.
  return Format::ansi;
}

}  // namespace consoleart::scene
