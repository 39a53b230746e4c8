// prepare_for_libtcod for a program linked to libtcod: its functions are there from the start.
#include "libtcod_ready.hpp"

namespace consoleart {

std::string prepare_for_libtcod() { return {}; }

}  // namespace consoleart
