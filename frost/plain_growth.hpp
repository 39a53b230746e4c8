// The growth rule transcribed plainly, every cell through the field's bounds-tested access: the
// yardstick that the field's own growth must match bit for bit, and beat for speed.
#pragma once

#include "frost_field.hpp"

bool plain_grow(FrostField& field, FrostSeed& seed, float elapsed_seconds);
void plain_update(FrostField& field, float elapsed_seconds);
