// The frame loop's pieces that need no window of their own: time between frames and input.
#pragma once

#include <cstdint>

#include <SDL.h>

#include "frost_field.hpp"

// Seconds between two SDL tick counts: the difference modulo 2^32 read as signed, never
// negative, so the counter's wrap after 49.7 days costs nothing.
float elapsed_seconds_between(std::uint32_t last_ticks, std::uint32_t now) noexcept;

// Handles one event: quit ends the process with status 0, Backspace wipes the field, a
// left-button press or a motion with the left button held plants a seed in the console cell
// under the pointer. Throws when libtcod cannot convert the pointer's position.
void handle_event(const SDL_Event& event, FrostField& field, TCOD_Context& context);

// Handles every queued event, in order.
void drain_events(FrostField& field, TCOD_Context& context);
