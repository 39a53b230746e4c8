// Shell-escape quoting of names, and the one-line guard of messages.
#include "quoting.hpp"

#include <cstddef>
#include <cstdint>

namespace consoleart {
namespace {

// The length of the UTF-8 sequence of a printable character at text[at] (1 for plain ASCII), or 0
// when the bytes there are a control character, a C1 control or no UTF-8.
std::size_t printable_at(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x20 || lead == 0x7F) return 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // the range the second byte must fall in (no overlong forms, no surrogates)
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  // U+0080-U+009F: C2 80 to C2 9F.
  if (lead == 0xC2 && byte(at + 1) <= 0x9F) return 0;
  return length;
}

// The byte as $'...' writes it: a letter escape where there is one, else three octal digits.
void escape_byte(std::uint8_t byte, std::string& out) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// Printable text between single quotes, each quote of its own as \' outside them.
void quote_plain(const std::string& text, std::string& out) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t quote = text.find('\'', start);
    const std::size_t end = quote == std::string::npos ? text.size() : quote;
    if (end > start) out += "'" + text.substr(start, end - start) + "'";
    if (quote == std::string::npos) break;
    out += "\\'";
    start = quote + 1;
  }
}

}  // namespace

bool needs_quoting(const std::string& name) {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printable_at(name, at);
    if (length == 0) return true;
    at += length;
  }
  return false;
}

std::string quoted(const std::string& name) {
  if (!needs_quoting(name)) return name;
  std::string out;
  std::string plain;
  std::string escaped;
  const auto flush_plain = [&] {
    quote_plain(plain, out);
    plain.clear();
  };
  const auto flush_escaped = [&] {
    if (!escaped.empty()) out += "$'" + escaped + "'";
    escaped.clear();
  };
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printable_at(name, at);
    if (length == 0) {
      flush_plain();
      escape_byte(static_cast<std::uint8_t>(name[at]), escaped);
      ++at;
    } else {
      flush_escaped();
      plain.append(name, at, length);
      at += length;
    }
  }
  flush_plain();
  flush_escaped();
  return out;
}

std::string quoted_value(const std::string& value) { return needs_quoting(value) ? quoted(value) : "'" + value + "'"; }

std::string one_line(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

}  // namespace consoleart
