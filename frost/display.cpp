// Display loss on X11: Xlib reports a broken connection once, then ends the process.
#include "display_loss.hpp"

#include <cstdio>

#ifdef FROST_WITH_X11
#include <X11/Xlib.h>
#endif

namespace {
bool lost = false;

#ifdef FROST_WITH_X11
int on_connection_broken(Display*) {
  lost = true;
  std::fputs("Lost the connection to the X display.\n", stderr);
  return 0;  // Xlib ends the process with status 1 when this returns
}
#endif
}  // namespace

void watch_for_display_loss() {
#ifdef FROST_WITH_X11
  XSetIOErrorHandler(on_connection_broken);
#endif
}

bool display_lost() noexcept { return lost; }
