// Test support: a trial load of one loader that reads by name and says only whether it loaded.
#pragma once

#include <functional>
#include <string>

#include <libtcod.hpp>

#include "trial_load.hpp"

namespace consoleart::testing {

using PathLoadAction = std::function<bool(TCOD_Console& console, const char* path)>;

// The loader, tagged 0, that calls load with the name of the child's copy of the file.
Loader by_name(PathLoadAction load);

// trial_load over the file, read first (see read_input).
LoadResult trial_load_file(const tcod::ConsolePtr& current, const std::string& file, const std::vector<Loader>& loaders,
                           const SizeCheck& accept, const LoadLimits& limits);

// trial_load of that one loader over the file.
LoadResult trial_load_by_name(const tcod::ConsolePtr& current, const std::string& file, const PathLoadAction& load,
                              const SizeCheck& accept, const LoadLimits& limits);

}  // namespace consoleart::testing
