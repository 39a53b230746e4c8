// The growth and drawing rules transcribed plainly, every cell through the field's bounds-tested
// access: the yardstick that the field's own growth and drawing must match bit for bit, and beat.
#pragma once

#include "frost_field.hpp"

bool plain_grow(FrostField& field, FrostSeed& seed, float elapsed_seconds);
void plain_update(FrostField& field, float elapsed_seconds);

// The drawing rule transcribed plainly: every live seed's window repainted from the grid, then
// the whole image blitted onto the console, lower quadrant glyphs mended.
void plain_render(FrostField& field, TCOD_Console& console);
