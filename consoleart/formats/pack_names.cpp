// Which files are packs, which member names are safe paths, and which members are art.
#include "pack_names.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "format_choice.hpp"

namespace consoleart {
namespace {

std::string lower(std::string_view text) {
  std::string low(text);
  std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return low;
}

// The extension after the last dot of the last component, in lower case; empty when none.
std::string extension_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower(last.substr(dot + 1));
}

bool among(const std::string& word, const std::vector<const char*>& words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// What the art scene's packs hold beside the art: the group's programs, its pictures, music and
// sound, documents, and other packs, which are never opened.
const std::vector<const char*> not_art_extensions = {
    "exe", "com", "bat", "dll", "sys", "ovl", "pif", "scr",                                   // programs
    "png", "gif", "jpg", "jpeg", "bmp", "pcx", "lbm", "iff", "tga", "tif", "tiff", "webp", "ico", "rip",  // pictures
    "wav", "voc", "mp3", "ogg", "flac", "mid", "midi", "mod", "s3m", "xm", "it", "mtm", "669",  // sound
    "pdf", "doc", "docx", "htm", "html", "rtf", "wri",                                        // documents
    "zip", "lha", "lzh", "rar", "arj", "arc", "zoo", "7z", "gz", "tgz", "bz2", "xz", "tar",   // packs
    "fon", "fnt", "ttf", "otf", "mov", "avi", "mp4", "flc", "fli",
};

// The formats read by name (format_for's), and the scene's plain text.
const std::vector<const char*> art_extensions = {
    "asc", "apf", "xp", "ans", "diz", "nfo", "ice", "bin", "xb", "adf", "idf", "pcb", "tnd", "txt",
    "lit", "drk", "cia", "mem", "ion", "mos", "jus", "lgc", "rmx", "shd", "gj", "uni", "1st", "me",
};

}  // namespace

std::optional<PackFormat> pack_by_name(std::string_view name) {
  const std::string extension = extension_of(name);
  if (extension == "zip") return PackFormat::zip;
  if (extension == "lha" || extension == "lzh") return PackFormat::lha;
  if (extension == "rar") return PackFormat::rar;
  return std::nullopt;
}

std::optional<PackFormat> pack_by_bytes(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.substr(0, 4) == "PK\x03\x04"sv || bytes.substr(0, 4) == "PK\x05\x06"sv) return PackFormat::zip;
  if (bytes.size() >= 7 && bytes[2] == '-' && bytes[3] == 'l' && (bytes[4] == 'h' || bytes[4] == 'z') &&
      bytes[6] == '-') {
    return PackFormat::lha;
  }
  if (bytes.substr(0, 6) == "Rar!\x1a\x07"sv) return PackFormat::rar;
  return std::nullopt;
}

bool is_pack(std::string_view name, std::string_view first_bytes) {
  return pack_by_name(name).has_value() || pack_by_bytes(first_bytes).has_value();
}

Result<std::string> member_path(std::string_view name) {
  if (name.size() > longest_member_name_bytes) {
    return failure(Why::refused, "a name longer than " + std::to_string(longest_member_name_bytes) + " bytes");
  }
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return failure(Why::refused, "a name with a control byte in it");
  }
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return failure(Why::refused, "an absolute name");
  // A drive letter: "C:" at the start, with or without a folder after it.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) != 0 && name[1] == ':') {
    return failure(Why::refused, "a name with a drive letter");
  }
  std::string path;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") return failure(Why::refused, "a name that climbs out of its folder (..)");
    if (component.size() > longest_member_component_bytes) {
      return failure(Why::refused, "a name with a component longer than " + std::to_string(longest_member_component_bytes) +
                                       " bytes");
    }
    if (!path.empty()) path += '/';
    path.append(component);
  }
  if (path.empty()) return failure(Why::refused, "an empty name");
  return path;
}

bool member_is_art(std::string_view path, std::string_view bytes) {
  const std::string extension = extension_of(path);
  if (among(extension, art_extensions)) return true;
  if (among(extension, not_art_extensions)) return false;
  if (pack_by_bytes(bytes)) return false;
  const ContentFormat content = format_of_content(bytes);
  return content.marked || looks_like_text(bytes);
}

bool is_file_id(std::string_view path) {
  const std::string low = lower(path);
  return low == "file_id.ans" || low == "file_id.diz";
}

}  // namespace consoleart
