// The frame's four phases, its input handling and its clock.
#include "frame.hpp"

#include <algorithm>

namespace {

// The console cell under a window pixel, planted on the top-left grid cell of its 2 x 2 block.
void plant_at_pixel(int pixel_x, int pixel_y, bool left_button, FrostField& field, TCOD_Context& context) {
  int cell_x = pixel_x;
  int cell_y = pixel_y;
  // The position is converted whether or not anything is planted, so a failure shows at once.
  tcod::check_throw_error(TCOD_context_screen_pixel_to_tile_i(&context, &cell_x, &cell_y));
  if (left_button) field.add_seed(2 * cell_x, 2 * cell_y);
}

// Handles one event; false for the quit event.
bool handle_event(const SDL_Event& event, FrostField& field, TCOD_Context& context) {
  switch (event.type) {
    case SDL_QUIT:
      return false;
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_BACKSPACE) field.clear();
      break;
    case SDL_MOUSEBUTTONDOWN:
      plant_at_pixel(event.button.x, event.button.y, event.button.button == SDL_BUTTON_LEFT, field, context);
      break;
    case SDL_MOUSEMOTION:
      plant_at_pixel(event.motion.x, event.motion.y, (event.motion.state & SDL_BUTTON_LMASK) != 0, field, context);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

bool play_frame(FrostField& field, TCOD_Console& console, TCOD_Context& context, std::uint32_t& last_ticks) {
  field.render(console);
  tcod::check_throw_error(TCOD_context_present(&context, &console, nullptr));
  if (!drain_events(field, context)) return false;

  const std::uint32_t now = SDL_GetTicks();
  const float elapsed_seconds = elapsed_seconds_between(last_ticks, now);
  last_ticks = now;
  field.update(elapsed_seconds);
  return true;
}

bool drain_events(FrostField& field, TCOD_Context& context) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (!handle_event(event, field, context)) return false;
  }
  return true;
}

float elapsed_seconds_between(std::uint32_t last_ticks, std::uint32_t now) noexcept {
  const auto diff = static_cast<std::int32_t>(now - last_ticks);
  return static_cast<float>(std::max<std::int32_t>(diff, 0)) / 1000.0f;
}
