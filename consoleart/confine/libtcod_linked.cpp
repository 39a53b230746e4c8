// prepare_for_libtcod for a program linked to libtcod: its functions are there from the start.
#include "libtcod_ready.hpp"

namespace consoleart {

Status prepare_for_libtcod() { return {}; }

}  // namespace consoleart
