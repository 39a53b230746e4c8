// SAUCE's fields as text: CP437 as UTF-8, the date as RFC 3339's, the types and flags by name.
#include "sauce_text.hpp"

#include <cctype>

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;

using scene::cp437_to_utf8;

const char* data_type_name(int type) {
  static constexpr const char* names[] = {"none",  "character", "bitmap",  "vector",    "audio",
                                          "binary text", "XBin", "archive", "executable"};
  return type >= 0 && type < static_cast<int>(sizeof names / sizeof names[0]) ? names[type] : "unknown";
}

// The character data type's file types.
const char* character_type_name(int type) {
  static constexpr const char* names[] = {"ASCII",      "ANSI", "ANSImation", "RIP script", "PCBoard",
                                          "Avatar",     "HTML", "source",     "TundraDraw"};
  return type >= 0 && type < static_cast<int>(sizeof names / sizeof names[0]) ? names[type] : "unknown";
}

// Whether TInfo1 and TInfo2 are the width and the lines: the character types that draw text.
bool has_text_size(const scene::Sauce& sauce) {
  return (sauce.data_type == 1 && (sauce.file_type <= 2 || sauce.file_type == 4 || sauce.file_type == 5 ||
                                   sauce.file_type == 8)) ||
         sauce.data_type == 6;
}

// SAUCE's date, "CCYYMMDD", as an RFC 3339 date (CCYY-MM-DD) when it is one, else as written;
// empty when the field is.
std::string sauce_date(const std::string& written) {
  bool digits = written.size() == 8;
  for (const char c : written) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    const int month = std::stoi(written.substr(4, 2));
    const int day = std::stoi(written.substr(6, 2));
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      return written.substr(0, 4) + "-" + written.substr(4, 2) + "-" + written.substr(6, 2);
    }
  }
  return cp437_to_utf8(written);
}

}  // namespace

std::vector<TextChunk> sauce_texts(const scene::Sauce& sauce) {
  std::vector<TextChunk> texts;
  if (!sauce.present) return texts;
  const auto add = [&texts](const char* keyword, const std::string& text) {
    if (!text.empty()) texts.push_back({keyword, text});
  };
  add("Title", cp437_to_utf8(sauce.title));
  add("Author", cp437_to_utf8(sauce.author));
  add("Group", cp437_to_utf8(sauce.group));
  add("Creation Time", sauce_date(sauce.date));
  std::string comments;
  for (const std::string& line : sauce.comments) comments += (comments.empty() ? "" : "\n") + cp437_to_utf8(line);
  add("Comment", comments);
  return texts;
}

std::string sauce_report(const scene::Sauce& sauce) {
  std::string out;
  const auto line = [&out](const std::string& field, const std::string& value) { out += field + ": " + value + "\n"; };
  line("Title", cp437_to_utf8(sauce.title));
  line("Author", cp437_to_utf8(sauce.author));
  line("Group", cp437_to_utf8(sauce.group));
  line("Date", sauce_date(sauce.date));
  line("Version", cp437_to_utf8(sauce.version));
  line("Data type", std::to_string(sauce.data_type) + " (" + data_type_name(sauce.data_type) + ")");
  if (sauce.data_type == 1) {
    line("File type", std::to_string(sauce.file_type) + " (" + character_type_name(sauce.file_type) + ")");
  } else {
    line("File type", std::to_string(sauce.file_type));
  }
  if (sauce.data_type == 5) {
    line("Width", std::to_string(sauce.file_type * 2) + " (from the file type)");
  } else if (has_text_size(sauce)) {
    line("Width", std::to_string(sauce.tinfo[0]));
    line(sauce.data_type == 6 ? "Height" : "Lines", std::to_string(sauce.tinfo[1]));
  } else {
    line("TInfo", std::to_string(sauce.tinfo[0]) + " " + std::to_string(sauce.tinfo[1]) + " " +
                      std::to_string(sauce.tinfo[2]) + " " + std::to_string(sauce.tinfo[3]));
  }
  if (sauce.has_flags()) {
    line("iCE colours", sauce.ice() ? "yes" : "no");
    const int spacing = (sauce.flags >> 1) & 0x03;
    line("Letter spacing", spacing == 1 ? "8 pixels" : spacing == 2 ? "9 pixels" : "not given");
    const scene::Aspect aspect = sauce.aspect();
    line("Aspect", aspect == scene::Aspect::legacy   ? "legacy (taller pixels)"
                   : aspect == scene::Aspect::square ? "square pixels"
                                                     : "not given");
  }
  line("Font", cp437_to_utf8(sauce.font_name));
  line("File size", std::to_string(sauce.file_size));
  for (const std::string& comment : sauce.comments) line("Comment", cp437_to_utf8(comment));
  return out;
}

}  // namespace glyph2png
