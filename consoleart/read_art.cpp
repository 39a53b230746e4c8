// Reading a console-art file for a program.
#include "read_art.hpp"

#include <sys/mman.h>

#include <cstring>

#include "named_font.hpp"
#include "font_file.hpp"

namespace consoleart {
namespace {

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The input's bytes, mapped read-only for the format choice; its first bytes alone when it cannot be.
class InputBytes {
 public:
  explicit InputBytes(const Input& input) : bytes_(input.first_bytes()) {
    if (input.end() != InputEnd::read || input.size() == 0) return;
    void* mapped = mmap(nullptr, input.size(), PROT_READ, MAP_PRIVATE, input.fd(), 0);
    if (mapped == MAP_FAILED) return;
    mapped_ = mapped;
    size_ = input.size();
    bytes_ = {static_cast<const char*>(mapped), size_};
  }
  ~InputBytes() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
  }
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  std::string_view bytes() const { return bytes_; }

 private:
  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::string_view bytes_;
};

// How the user's font folder's files are read.
FontFileReader font_file_reader() { return fonts::read_font_file; }

}  // namespace

std::vector<std::string> Art::warnings() const {
  std::vector<std::string> lines;
  if (!warning.empty()) lines.push_back(warning);
  if (!font_warning.empty()) lines.push_back(font_warning);
  return lines;
}

Choice choose(std::string_view name, std::optional<Format> forced) {
  return forced ? Choice{*forced, true} : Choice{format_for(name), false};
}

std::vector<Format> formats_to_try(const Choice& choice, std::string_view bytes) {
  if (choice.forced) return {choice.format};
  const ContentFormat content = format_of_content(bytes);
  const bool other = content.format && *content.format != choice.format;
  if (is_scene(choice.format)) {
    if (other && content.marked) return {*content.format, choice.format};
    return {choice.format};
  }
  // REXPaint's name gives way to a format the bytes are marked as only: a broken .xp file stays one.
  if (other && (content.marked || choice.format != Format::xp)) return {choice.format, *content.format};
  return {choice.format};
}

Loader loader_of(Format format, int xp_layer, const SceneOptions& scene, bool own_parsers) {
  Loader loader{[format, xp_layer, scene, own_parsers](TCOD_Console& console, const LoadInput& input) {
                  return own_parsers ? load_own(console, input, format, xp_layer, scene)
                                     : load(console, input, format, xp_layer, scene);
                },
                static_cast<int>(format)};
  loader.address_space_bytes = is_scene(format) ? scene_address_space_bytes : 0;
  loader.needs_libtcod = !own_parsers && needs_libtcod(format);
  return loader;
}

bool fits(const CellLimit& limit, int columns, int rows) {
  return columns >= 1 && rows >= 1 && columns <= limit.most_columns && rows <= limit.most_rows;
}

Art read_art(const tcod::ConsolePtr& current, const std::string& file, const Choice& choice, const CellLimit& limit,
             const LoadLimits& limits, const InputWatch& watch) {
  const Input input = read_input(file, limits.largest_file_bytes, watch);
  return read_art(current, input, choice, limit, limits);
}

Art read_art(const tcod::ConsolePtr& current, const Input& input, const Choice& choice, const CellLimit& limit,
             const LoadLimits& limits) {
  std::vector<Format> formats;
  {
    const InputBytes bytes(input);
    formats = formats_to_try(choice, bytes.bytes());
  }
  std::vector<Loader> loaders;
  for (const Format format : formats) {
    loaders.push_back(loader_of(format, choice.xp_layer, choice.scene, choice.own_parsers));
  }
  return read_art(current, input, loaders, choice.format, limit, limits);
}

Art read_art(const tcod::ConsolePtr& current, const Input& input, const std::vector<Loader>& loaders, Format format,
             const CellLimit& limit, const LoadLimits& limits) {
  Art art;
  art.result = trial_load(
      current, input, loaders, [&](int columns, int rows) { return fits(limit, columns, rows); }, limits);
  LoadResult& result = art.result;
  // A header of no cells is what a loader that gave up, or complained, or left no cells met.
  const bool header_without_cells = result.cells.known && (result.cells.width < 1 || result.cells.height < 1);
  if (header_without_cells && (result.end == LoadEnd::not_a_picture || result.end == LoadEnd::complained ||
                               result.end == LoadEnd::refused || result.end == LoadEnd::no_cells)) {
    result.end = LoadEnd::no_cells;
    result.width = result.cells.width;
    result.height = result.cells.height;
    result.picture.reset();
    result.plain_picture.reset();
  }
  art.format = result.loader_tag >= 0 ? static_cast<Format>(result.loader_tag) : format;
  if (result.end == LoadEnd::loaded && result.canvas != nullptr) {
    // The report's reader made this canvas as a scene::Canvas of its own and nothing else holds it
    // yet: its font is settled here, in the parent, which may read the user's font files.
    const std::shared_ptr<scene::Canvas> canvas = std::const_pointer_cast<scene::Canvas>(result.canvas);
    art.font_warning = apply_named_font(*canvas, user_font_folder(), font_file_reader());
    art.canvas = result.canvas;
    art.warning = result.cut;
    return art;
  }
  if (result.end == LoadEnd::loaded && art.format == Format::xp) {
    const TCOD_Console plain = result.plain_picture != nullptr ? result.plain_picture->view() : TCOD_Console{};
    const TCOD_Console& cells = result.plain_picture != nullptr ? plain : *result.picture;
    std::vector<std::uint8_t> transparent(static_cast<std::size_t>(cells.elements), 0);
    bool any = false;
    for (int i = 0; i < cells.elements; ++i) {
      const bool clear = is_transparent(cells.tiles[i]);
      transparent[static_cast<std::size_t>(i)] = clear ? 1 : 0;
      any = any || clear;
    }
    if (any) art.transparent_cells = std::move(transparent);
  }
  if (result.end == LoadEnd::loaded && result.cells.known && result.cells.present < result.cells.announced) {
    art.warning = "the file ends after " + std::to_string(result.cells.present) + " of the " +
                  std::to_string(result.cells.announced) + " cells its header announces";
  } else if (result.end == LoadEnd::loaded) {
    art.warning = result.cut;
  }
  return art;
}

namespace {

// Why a trial load gave no picture: the loader's own code when it gave one, else the nearest.
Why why_not_loaded(const LoadResult& result) {
  switch (result.end) {
    case LoadEnd::refused:
      return result.reason.why != Why::none ? result.reason.why : Why::refused;
    case LoadEnd::unreadable:
    case LoadEnd::not_started:
      return Why::system;
    case LoadEnd::file_empty:
    case LoadEnd::no_cells:
      return Why::empty;
    case LoadEnd::file_too_large:
    case LoadEnd::too_large:
      return Why::too_large;
    case LoadEnd::complained:
      return Why::complained;
    default:
      return Why::refused;
  }
}

// Whether the name itself says the format chosen for it: every name that says none is read as .apf.
bool name_says(const std::string& file, Format format) {
  return format != Format::apf || ends_with_folded(file, ".apf");
}

// What the file was taken for, when no loader found a picture in it and the user chose no format:
// the format its name chose (or the default of a name that says none), and the one its bytes
// chose when a loader of that other format had the last word.
std::string taken_for(const std::string& file, const Choice& choice, Format last) {
  const std::string named = name_of(choice.format);
  std::string taken = "read as " + named + ", ";
  if (file == "-") {  // the programs' name for standard input
    taken += "as standard input has no name to say its format";
  } else if (name_says(file, choice.format)) {
    taken += "the format its name says";
  } else {
    taken += "as its name says no format";
  }
  if (last != choice.format) taken += std::string{", then as "} + name_of(last) + ", the format its bytes look like";
  return taken;
}

// The loader gave up on the file (rather than on its size or the trial load's limits).
bool no_picture_found(LoadEnd end) {
  return end == LoadEnd::not_a_picture || end == LoadEnd::complained || end == LoadEnd::refused;
}

}  // namespace

Reason not_loaded(const Art& art, const std::string& file, const Choice& choice) {
  const LoadResult& result = art.result;
  const std::string why = reason(result, default_load_limits);
  if (choice.forced || !no_picture_found(result.end)) return failure(why_not_loaded(result), "not loaded: " + why);
  return failure(why_not_loaded(result), "not loaded: " + taken_for(file, choice, art.format) + ": " + why +
                                             "; give its format with -t TYPE (" + format_names() + ")");
}


std::string reason(const LoadResult& result, const LoadLimits& limits) {
  switch (result.end) {
    case LoadEnd::loaded:
      return {};
    case LoadEnd::not_a_picture:
      return "the loader found no picture in it";
    case LoadEnd::unreadable:
      return std::strerror(result.error_number);
    case LoadEnd::file_empty:
      return "the file is empty";
    case LoadEnd::file_too_large:
      return "the file is larger than " + mebibytes(limits.largest_file_bytes);
    case LoadEnd::complained:
      return "the loader said: " + result.complaint;
    case LoadEnd::refused:
      return result.reason.text.empty() ? "the loader found no picture in it" : result.reason.text;
    case LoadEnd::no_cells:
      return "the file holds no cells (its header gives " + std::to_string(result.width) + " x " +
             std::to_string(result.height) + ")";
    case LoadEnd::too_large:
      return "a picture of " + std::to_string(result.width) + " x " + std::to_string(result.height) + " cells";
    case LoadEnd::crashed:
      return std::string{"the loader crashed ("} + strsignal(result.signal) + ")";
    case LoadEnd::timed_out:
      return "the loader did not finish in time (" + std::to_string(limits.cpu_seconds) + " s of processor time, " +
             std::to_string(limits.wall_time.count() / 1000) + " s in all)";
    case LoadEnd::out_of_memory:
      return "the loader needed more than " + mebibytes(limits.extra_address_space_bytes);
    case LoadEnd::failed:
      return "the trial load ended with status " + std::to_string(result.exit_status);
    case LoadEnd::not_started:
      if (!result.complaint.empty()) return result.complaint;
      return std::string{"no trial load could be started ("} + std::strerror(result.error_number) + ")";
    case LoadEnd::bad_report:
      return "the trial load sent back a report no loader makes (" + result.complaint + ")";
  }
  return "the trial load ended in an unknown way";
}

}  // namespace consoleart
