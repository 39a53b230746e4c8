// The viewer's rules that need no window.
#include "viewer.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <libtcod.hpp>

#include "trial_load.hpp"

namespace glyphshow {

std::string usage_text() {
  const int size = std::snprintf(nullptr, 0, usage_format, version);
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), usage_format, version);
  text.pop_back();
  return text;
}

Loader loader_for(std::string_view argument) {
  return argument.find(".asc") != std::string_view::npos ? Loader::asc : Loader::apf;
}

bool load_picture(TCODConsole& console, const char* path, Loader loader) {
  return loader == Loader::asc ? console.loadAsc(path) : console.loadApf(path);
}

bool fits_window(const WindowLimits& limits, int columns, int rows) {
  // In 64 bits: a forged size times the cell size overflows an int.
  return columns >= 1 && rows >= 1 &&
         std::int64_t{columns} * limits.cell_width_pixels <= limits.largest_side_pixels &&
         std::int64_t{rows} * limits.cell_height_pixels <= limits.largest_side_pixels;
}

namespace {

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

Decision decide(const LoadResult& result, const LoadLimits& load_limits, const WindowLimits& window_limits) {
  const auto not_loaded = [](const std::string& why) { return Decision{Step::show_previous, "not loaded: " + why}; };
  switch (result.end) {
    case LoadEnd::loaded:
      return {Step::show_loaded, {}};
    case LoadEnd::not_a_picture:
      // Whatever the loader left in the console is shown, as a direct load would show it.
      return {Step::show_loaded, "not loaded: the loader found no picture in it"};
    case LoadEnd::unreadable:
      return not_loaded(std::strerror(result.error_number));
    case LoadEnd::file_empty:
      return not_loaded("the file is empty");
    case LoadEnd::file_too_large:
      return not_loaded("the file is larger than " + mebibytes(load_limits.largest_file_bytes));
    case LoadEnd::complained:
      return not_loaded("the loader said: " + result.complaint);
    case LoadEnd::too_large: {
      const int most_columns = window_limits.largest_side_pixels / window_limits.cell_width_pixels;
      const int most_rows = window_limits.largest_side_pixels / window_limits.cell_height_pixels;
      return {Step::skip, "not shown: no window holds a picture of " + std::to_string(result.width) + " x " +
                              std::to_string(result.height) + " cells (at most " + std::to_string(most_columns) +
                              " x " + std::to_string(most_rows) + ")"};
    }
    case LoadEnd::crashed:
      return not_loaded(std::string{"the loader crashed ("} + strsignal(result.signal) + ")");
    case LoadEnd::timed_out:
      return not_loaded("the loader did not finish in time (" + std::to_string(load_limits.cpu_seconds) +
                        " s of processor time, " + std::to_string(load_limits.wall_time.count() / 1000) +
                        " s in all)");
    case LoadEnd::out_of_memory:
      return not_loaded("the loader needed more than " + mebibytes(load_limits.extra_address_space_bytes));
    case LoadEnd::failed:
      return not_loaded("the trial load ended with status " + std::to_string(result.exit_status));
    case LoadEnd::not_started:
      return not_loaded(std::string{"no trial load could be started ("} + std::strerror(result.error_number) + ")");
  }
  return not_loaded("the trial load ended in an unknown way");
}

}  // namespace glyphshow
