// SAUCE: the record at a file's end, its comment block, and where the art before them ends.
#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace consoleart::scene {
namespace {

constexpr std::size_t record_bytes = 128;
constexpr std::size_t comment_id_bytes = 5;
constexpr std::size_t comment_line_bytes = 64;
constexpr std::uint8_t eof_byte = 0x1A;

// A CP437 text field: cut at the first NUL, trailing spaces dropped.
std::string text_field(const std::uint8_t* p, std::size_t length) {
  std::size_t end = 0;
  while (end < length && p[end] != 0) ++end;
  while (end > 0 && p[end - 1] == ' ') --end;
  return std::string(reinterpret_cast<const char*>(p), end);
}

}  // namespace

// TFlags mean something for ASCII, ANSI and ANSImation (character types 0-2) and for BinaryText.
bool Sauce::has_flags() const { return present && ((data_type == 1 && file_type <= 2) || data_type == 5); }

bool Sauce::ice() const { return has_flags() && (flags & 0x01) != 0; }

int Sauce::cell_width() const { return has_flags() && ((flags >> 1) & 0x03) == 2 ? 9 : 8; }

Aspect Sauce::aspect() const {
  if (!has_flags()) return Aspect::unspecified;
  switch ((flags >> 3) & 0x03) {
    case 1: return Aspect::legacy;
    case 2: return Aspect::square;
    default: return Aspect::unspecified;
  }
}

SauceSplit split_sauce(const std::uint8_t* data, std::size_t size) {
  SauceSplit split;
  split.art_size = size;
  if (size < record_bytes) return split;
  const std::uint8_t* record = data + size - record_bytes;
  if (std::memcmp(record, "SAUCE", 5) != 0) return split;

  Sauce& s = split.sauce;
  s.present = true;
  s.version = text_field(record + 5, 2);
  s.title = text_field(record + 7, 35);
  s.author = text_field(record + 42, 20);
  s.group = text_field(record + 62, 20);
  s.date = text_field(record + 82, 8);
  s.file_size = detail::u32le(record + 90);
  s.data_type = record[94];
  s.file_type = record[95];
  for (int i = 0; i < 4; ++i) s.tinfo[i] = detail::u16le(record + 96 + 2 * i);
  s.flags = record[105];
  s.font_name = text_field(record + 106, 22);

  // The comment block, when its lines fit before the record and it starts with its id; the
  // file-size field plays no part.
  std::size_t art_end = size - record_bytes;
  const std::size_t lines = record[104];
  const std::size_t block = comment_id_bytes + comment_line_bytes * lines;
  if (lines > 0 && art_end >= block && std::memcmp(data + art_end - block, "COMNT", 5) == 0) {
    const std::uint8_t* line = data + art_end - block + comment_id_bytes;
    s.comments.reserve(lines);
    for (std::size_t i = 0; i < lines; ++i, line += comment_line_bytes)
      s.comments.push_back(text_field(line, comment_line_bytes));
    art_end -= block;
  }
  if (art_end > 0 && data[art_end - 1] == eof_byte) --art_end;
  split.art_size = art_end;
  return split;
}

namespace {
// The characters of codes 0-31 (0 is shown as a space) and 128-255 in code page 437.
constexpr std::uint16_t low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr std::uint16_t high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
}  // namespace

namespace detail {

char32_t unicode_of_cp437(std::uint8_t code) {
  constexpr std::uint8_t delete_code = 0x7F;
  constexpr char32_t house = 0x2302;  // CP437 draws a house where ASCII has DEL
  if (code < 0x20) return low[code];
  if (code == delete_code) return house;
  if (code >= 0x80) return high[code - 0x80];
  return code;
}

int cp437_of_unicode(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
  struct Pair {
    char32_t unicode;
    std::uint8_t code;
  };
  // The other 160 codes by character, sorted once; NUL has no character of its own.
  static const std::array<Pair, 160> sorted = [] {
    std::array<Pair, 160> pairs{};
    std::size_t n = 0;
    for (int code = 1; code < 256; ++code) {
      if (code >= 0x20 && code < 0x7F) continue;
      pairs[n++] = Pair{unicode_of_cp437(static_cast<std::uint8_t>(code)), static_cast<std::uint8_t>(code)};
    }
    std::sort(pairs.begin(), pairs.end(), [](Pair a, Pair b) { return a.unicode < b.unicode; });
    return pairs;
  }();
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), u, [](Pair p, char32_t v) { return p.unicode < v; });
  return it != sorted.end() && it->unicode == u ? it->code : -1;
}

}  // namespace detail

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char ch : cp437) {
    const auto c = static_cast<std::uint8_t>(ch);
    const std::uint32_t u = detail::unicode_of_cp437(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace consoleart::scene
