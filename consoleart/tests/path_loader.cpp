// Test support: a trial load of one loader that reads by name and says only whether it loaded.
#include "path_loader.hpp"

#include <utility>
#include <vector>

namespace consoleart::testing {

Loader by_name(PathLoadAction load) {
  return Loader{[load = std::move(load)](TCOD_Console& console, const LoadInput& input) {
                  LoadReport report;
                  report.loaded = load(console, input.path);
                  return report;
                },
                0};
}

LoadResult trial_load_file(const tcod::ConsolePtr& current, const std::string& file, const std::vector<Loader>& loaders,
                           const SizeCheck& accept, const LoadLimits& limits) {
  return trial_load(current, read_input(file, limits.largest_file_bytes), loaders, accept, limits);
}

LoadResult trial_load_by_name(const tcod::ConsolePtr& current, const std::string& file, const PathLoadAction& load,
                              const SizeCheck& accept, const LoadLimits& limits) {
  return trial_load_file(current, file, std::vector<Loader>{by_name(load)}, accept, limits);
}

}  // namespace consoleart::testing
