// scene::parse: the caller's limits clamped, the format chosen, and that format's parser run.
#include <algorithm>

#include "internal.hpp"

namespace consoleart::scene {

// The limits' byte budget counts on this size.
static_assert(sizeof(Cell) == 10, "a cell is 10 bytes");

ParseResult parse(const std::uint8_t* data, std::size_t size, const Options& options) {
  if (data == nullptr || size == 0) return detail::failed(Why::empty, "the file is empty");
  Options o = options;
  o.limits.max_columns = std::clamp(o.limits.max_columns, 1, hard_max_columns);
  o.limits.max_cells = std::clamp<std::size_t>(o.limits.max_cells, 1, hard_max_cells);
  const Format format = o.format == Format::unknown ? sniff(data, size, o.file_name) : o.format;
  const SauceSplit split = split_sauce(data, size);

  ParseResult result;
  switch (format) {
    case Format::ansi: result = detail::parse_ansi(data, split.art_size, split.sauce, o, false); break;
    case Format::pcboard: result = detail::parse_ansi(data, split.art_size, split.sauce, o, true); break;
    case Format::bin: result = detail::parse_bin(data, split.art_size, split.sauce, o); break;
    case Format::xbin: result = detail::parse_xbin(data, split.art_size, split.sauce, o); break;
    case Format::adf: result = detail::parse_adf(data, split.art_size, split.sauce, o); break;
    case Format::idf: result = detail::parse_idf(data, split.art_size, split.sauce, o); break;
    case Format::tundra: result = detail::parse_tundra(data, split.art_size, split.sauce, o); break;
    case Format::unknown: return detail::failed(Why::bad_header, "no format to read the file as");
  }
  if (!result.ok()) {
    result.canvas = Canvas{};
    return result;
  }
  result.canvas.format = format;
  result.canvas.sauce = split.sauce;
  return result;
}

}  // namespace consoleart::scene
