// The program's hook that makes libtcod ready before a trial load forks a child that calls it.
#pragma once

#include "result.hpp"

namespace consoleart {

// Makes libtcod's functions callable from now on, in this process and in every child it forks
// (a confined child can load no library), or says why they cannot be. A program linked to libtcod has them from the start: consoleart_libtcod_linked's
// definition does nothing. A program that loads libtcod only when a file needs it defines its own.
Status prepare_for_libtcod();

}  // namespace consoleart
