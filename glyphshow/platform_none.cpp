// The viewer's platform without X11: SDL alone, with no frame to read and no connection to watch.
#include "platform.hpp"

namespace glyphshow::platform {

FrameExtents built_frame(SDL_Window*) { return {}; }

bool frame_corner(SDL_Window*, int&, int&) { return false; }

bool manager_states_frames(SDL_Window*) { return true; }

int display_descriptor(SDL_Window*) { return -1; }

bool wait_on_display(SDL_Window*, int) { return false; }

bool is_button_press(const SDL_SysWMmsg&) { return false; }

void end_on_display_loss(std::string_view) {}

}  // namespace glyphshow::platform
