// A picture's cells as UTF-8 text with SGR colours, row by row, for a terminal or less -R.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colours.hpp"

namespace glyphcat {

// One cell as it is written: its character (the Unicode counterpart of its glyph), its colours,
// and whether it blinks.
struct TextCell {
  char32_t character = U' ';
  Rgb fg{0xAA, 0xAA, 0xAA};
  Rgb bg{};
  bool blink = false;
};

// A picture's cells, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<TextCell> cells;  // width x height
};

// The character of code page 437's code (1-31 and 127 their pictures, 0 a space).
char32_t unicode_of_cp437(std::uint8_t code);

// The character of a libtcod cell's code: code page 437's below 256 (the formats come from CP437
// tools), the code itself above. A code that is no character, or one that does not take exactly
// one column of a terminal (wide, combining, unassigned), is a space: the cell shows its
// background alone, as glyph2png and glyphshow draw a code their font lacks, and the columns
// after it stay in place.
char32_t unicode_of_code(int code);

// Whether a terminal gives the character one column, as the C library's wcwidth says in UTF-8.
bool takes_one_column(char32_t character);

// Whether a character draws no pixel in the foreground (its foreground colour is never seen), or
// covers the whole cell (its background is never seen).
bool shows_no_foreground(char32_t character);
bool shows_no_background(char32_t character);

// Appends the character's UTF-8 to out.
void append_utf8(char32_t character, std::string& out);

// Appends the picture's first `columns` columns (all of them for 0 or more than it has) to out:
// each row its characters, the colours set where they change (one SGR for every change, none for a
// colour that no cell shows), ending with an SGR reset and a newline. Blink is SGR 5.
void append_text(const Picture& picture, Depth depth, int columns, std::string& out);

}  // namespace glyphcat
