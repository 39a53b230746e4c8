// Which console-art format a name, a user's word or a file's bytes call for.
#include "format_choice.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

#include "header_fields.hpp"
#include "xp_parse.hpp"

namespace consoleart {
namespace {

constexpr std::string_view asc_signature = "ASCII-Paint";
constexpr std::string_view apf_signature = "RIFF";

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// ArtWorx: a version byte of 1, 64 palette entries of 6-bit values, a 4096-byte font, then whole
// rows of 80 cells (SAUCE, if any, removed first).
bool looks_like_adf(std::string_view art) {
  constexpr std::size_t palette_bytes = 192;
  constexpr std::size_t header_bytes = 1 + palette_bytes + 4096;
  constexpr std::size_t row_bytes = 80 * 2;
  if (art.size() < header_bytes + row_bytes || (art.size() - header_bytes) % row_bytes != 0) return false;
  if (art[0] != 1) return false;
  return std::all_of(art.begin() + 1, art.begin() + 1 + palette_bytes,
                     [](char v) { return static_cast<unsigned char>(v) < 64; });
}

}  // namespace

bool ends_with_folded(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool is_scene(Format format) { return scene_format(format) != scene::Format::unknown; }

scene::Format scene_format(Format format) {
  switch (format) {
    case Format::asc:
    case Format::apf:
    case Format::xp: return scene::Format::unknown;
    case Format::ansi: return scene::Format::ansi;
    case Format::pcboard: return scene::Format::pcboard;
    case Format::bin: return scene::Format::bin;
    case Format::xbin: return scene::Format::xbin;
    case Format::adf: return scene::Format::adf;
    case Format::idf: return scene::Format::idf;
    case Format::tundra: return scene::Format::tundra;
  }
  return scene::Format::unknown;
}

Format format_for(std::string_view name) {
  if (name.find(".asc") != std::string_view::npos) return Format::asc;
  if (ends_with(name, ".xp")) return Format::xp;
  struct Extension {
    std::string_view end;
    Format format;
  };
  static constexpr Extension scene_extensions[] = {
      {".ans", Format::ansi}, {".diz", Format::ansi},    {".nfo", Format::ansi}, {".ice", Format::ansi},
      {".bin", Format::bin},  {".xb", Format::xbin},     {".adf", Format::adf},  {".idf", Format::idf},
      {".pcb", Format::pcboard}, {".tnd", Format::tundra},
  };
  for (const Extension& extension : scene_extensions) {
    if (ends_with_folded(name, extension.end)) return extension.format;
  }
  return Format::apf;
}

std::optional<Format> format_named(std::string_view word) {
  for (const Format format : every_format) {
    if (word == name_of(format)) return format;
  }
  return std::nullopt;
}

const char* name_of(Format format) {
  switch (format) {
    case Format::asc: return "asc";
    case Format::apf: return "apf";
    case Format::xp: return "xp";
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: return scene::name_of(scene_format(format));
  }
  return "?";
}

std::string format_names() {
  std::string names;
  constexpr std::size_t count = std::size(every_format);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names += name_of(every_format[i]);
  }
  return names;
}

std::optional<Format> format_of_bytes(std::string_view first_bytes) {
  if (first_bytes.substr(0, asc_signature.size()) == asc_signature) return Format::asc;
  if (first_bytes.substr(0, apf_signature.size()) == apf_signature) return Format::apf;
  if (first_bytes.substr(0, detail::gzip_signature.size()) == detail::gzip_signature) return Format::xp;
  if (first_bytes.size() >= signature_bytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(first_bytes.data());
    const std::int32_t layers = detail::little_endian(bytes + 4);
    const std::int32_t width = detail::little_endian(bytes + 8);
    const std::int32_t height = detail::little_endian(bytes + 12);
    if (bytes[2] == 0xff && bytes[3] == 0xff && layers >= 1 && layers <= most_xp_layers && width >= 1 &&
        width <= 0xffff && height >= 1 && height <= 0xffff) {
      return Format::xp;
    }
  }
  return std::nullopt;
}

bool looks_like_text(std::string_view bytes) {
  const std::string_view art = bytes.substr(0, std::min(bytes.find('\x1a'), text_bytes_looked_at));
  if (art.empty()) return false;
  std::size_t controls = 0;
  for (const char c : art) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return false;
    const bool layout = byte == 0x1b || byte == '\r' || byte == '\n' || byte == '\t' || byte == '\f';
    if (byte < 0x20 && !layout) ++controls;
  }
  return controls * 16 <= art.size();
}

ContentFormat format_of_content(std::string_view bytes) {
  if (const std::optional<Format> libtcod = format_of_bytes(bytes.substr(0, signature_bytes))) return {libtcod, true};
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const scene::SauceSplit split = scene::split_sauce(data, bytes.size());
  const std::string_view art = bytes.substr(0, split.art_size);
  if (art.substr(0, 5) == std::string_view{"XBIN\x1a", 5}) return {Format::xbin, true};
  if (art.substr(0, 9) == "\x18TUNDRA24") return {Format::tundra, true};
  if (art.substr(0, 4) == "\x04" "1.4") return {Format::idf, true};
  if (looks_like_adf(art)) return {Format::adf, true};
  const scene::Sauce& sauce = split.sauce;
  if (sauce.present) {
    if (sauce.data_type == 5) return {Format::bin, true};
    if (sauce.data_type == 6) return {Format::xbin, true};
    if (sauce.data_type == 1 && sauce.file_type == 4) return {Format::pcboard, true};
    if (sauce.data_type == 1 && sauce.file_type == 8) return {Format::tundra, true};
    if (sauce.data_type == 1 && sauce.file_type <= 2) return {Format::ansi, true};
  }
  if (!looks_like_text(art)) return {};
  // What sniff adds for text: PCBoard's colour codes, else ANSI.
  const scene::Format text = scene::sniff(data, art.size());
  return {text == scene::Format::pcboard ? Format::pcboard : Format::ansi, false};
}

}  // namespace consoleart
