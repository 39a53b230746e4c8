// The console-art formats in one include: choice, loaders, REXPaint's parser and cell counts.
#pragma once

// Code that includes this one has long had all of libtcod's C++ API from it.
#include <libtcod.hpp>

#include "cell_count.hpp"
#include "format_choice.hpp"
#include "loaders.hpp"
#include "plain_console.hpp"
#include "scene.hpp"
#include "xp_composite.hpp"
#include "xp_parse.hpp"
