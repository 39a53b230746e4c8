// One frame of the frost demonstration: draw, present, handle the queued input, grow.
#pragma once

#include <cstdint>

#include <SDL.h>

#include "frost_field.hpp"

// Runs one frame on the field, the console it is drawn on, the window's context and the clock
// (the SDL tick count at the end of the previous frame), in this order:
//   1. the field, as the previous frame left it, is drawn onto the console;
//   2. the console is presented in the window;
//   3. every queued event is handled (see drain_events);
//   4. the milliseconds since the previous frame grow the seeds, and the clock moves on.
// So what a frame plants or grows shows in the next one. Returns false, at once, when the
// window's quit event came: the events behind it stay queued, and this frame does not grow.
// Throws when libtcod fails to present or to convert the pointer's position.
[[nodiscard]] bool play_frame(FrostField& field, TCOD_Console& console, TCOD_Context& context,
                              std::uint32_t& last_ticks);

// Handles queued events in order until the queue is empty (true) or the quit event is taken
// (false). Backspace wipes the field; a left-button press, or a motion with the left button
// held, plants a seed in the console cell under the pointer.
[[nodiscard]] bool drain_events(FrostField& field, TCOD_Context& context);

// Seconds between two SDL tick counts: the difference modulo 2^32 read as signed, never
// negative, so the counter's wrap after 49.7 days costs nothing.
float elapsed_seconds_between(std::uint32_t last_ticks, std::uint32_t now) noexcept;
