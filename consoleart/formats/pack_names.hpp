// Packs by name and signature, a member's name as a path inside the pack's folder, and art members.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace consoleart {

// The archive formats a pack comes in.
enum class PackFormat { zip, lha, rar };

// A name that ends in .zip, .lha, .lzh or .rar, in any case.
std::optional<PackFormat> pack_by_name(std::string_view name);

// First bytes that begin a pack: zip's local header "PK\3\4" or the end record of an empty zip
// "PK\5\6", LHA's method "-lh?-" or "-lz?-" at offset 2, RAR's "Rar!\x1a\x07". Needs the first
// pack_signature_bytes of the file.
std::optional<PackFormat> pack_by_bytes(std::string_view first_bytes);
inline constexpr std::size_t pack_signature_bytes = 7;

// Either of them.
bool is_pack(std::string_view name, std::string_view first_bytes);

// The longest member name taken, in bytes, and the longest of its components (a file system's
// NAME_MAX less the ".png" the PNG's name adds).
inline constexpr std::size_t longest_member_name_bytes = 1024;
inline constexpr std::size_t longest_member_component_bytes = 251;

// A member's name as a relative path inside the pack's folder: DOS's backslashes read as
// slashes, "." and empty components dropped. Refused (Why::refused, the words say why) when it is
// absolute (/x, \x), has a drive letter (C:x, C:\x), a NUL or another control byte below 0x20, a
// ".." component anywhere (even one that climbs back in: no name of a real pack needs it), a
// component longer than longest_member_component_bytes, or nothing left.
Result<std::string> member_path(std::string_view name);

// Whether a member holds art: by its name's extension first (the formats read, .txt and .asc of
// any case as ANSI or text, .diz and .nfo), then by the extensions of what is not (programs,
// pictures, sound, documents, other packs); a name that says neither is art when its bytes are
// one of the formats read (format_of_content marks them) or text (looks_like_text).
bool member_is_art(std::string_view path, std::string_view bytes);

// FILE_ID.ANS or FILE_ID.DIZ, in any case and in the pack's top folder: the pack's own label,
// shown first.
bool is_file_id(std::string_view path);

}  // namespace consoleart
