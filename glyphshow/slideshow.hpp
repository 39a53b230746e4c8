// The viewer's run: each file named on the command line shown in its own window, one after another.
#pragma once

#include <vector>

#include "display.hpp"

namespace glyphshow {

// Opens the video session and a first window, then reads and shows each file in turn, waiting
// after each for a key or a click; a window asked to close ends the run at once. Says on standard
// error what went wrong with each file. Returns the process's status: 0 when every picture was
// shown, 1 otherwise or when no window can be opened. aspect chooses how every art scene picture is
// drawn (scene::legacy_aspect).
int show_each(const std::vector<const char*>& files,
              consoleart::scene::AspectChoice aspect = consoleart::scene::AspectChoice::automatic);

}  // namespace glyphshow
