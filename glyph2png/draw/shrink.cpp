// A box filter over a picture's rows in linear light, drawing the source a band at a time.
#include "shrink.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace glyph2png {
namespace {

// The source rows drawn at once by one call: about this many bytes of them, at least one row.
constexpr std::size_t band_bytes = std::size_t{64} << 10;

double decoded(double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4); }

// Each byte's light, and the light halfway between one byte and the next: a light rounds to the
// number of halfway points below it.
struct Light {
  std::array<double, 256> of{};
  std::array<double, 255> halfway{};
  Light() {
    for (int i = 0; i < 256; ++i) of[static_cast<std::size_t>(i)] = decoded(i / 255.0);
    for (int i = 0; i < 255; ++i) halfway[static_cast<std::size_t>(i)] = decoded((i + 0.5) / 255.0);
  }
};

const Light& light() {
  static const Light table;
  return table;
}

std::uint8_t rounded_byte(double unit) {
  const double value = std::floor(unit * 255.0 + 0.5);
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

int channels_of(PngColour colour) { return colour == PngColour::rgba ? 4 : 3; }

}  // namespace

ShrunkSize shrunk_size(int width, int height, int most_width, Tall tall) {
  ShrunkSize size;
  if (width <= 0 || height <= 0 || most_width <= 0) return size;
  const auto source_width = static_cast<std::uint64_t>(width);
  const auto rows = static_cast<std::uint64_t>(height);
  const std::uint64_t shrunk_width = std::min<std::uint64_t>(source_width, static_cast<std::uint64_t>(most_width));
  std::uint64_t shrunk_height = std::max<std::uint64_t>(1, (2 * rows * shrunk_width + source_width) / (2 * source_width));
  std::uint64_t covered = rows;
  const std::uint64_t tallest = static_cast<std::uint64_t>(tallest_thumbnail_ratio) * shrunk_width;
  if (tall == Tall::top && shrunk_height > tallest) {
    shrunk_height = tallest;
    covered = std::min(rows, (2 * tallest * source_width + shrunk_width) / (2 * shrunk_width));
  }
  size.width = static_cast<int>(shrunk_width);
  size.height = static_cast<int>(shrunk_height);
  size.source_rows = static_cast<int>(covered);
  return size;
}

double linear_light(std::uint8_t srgb) { return light().of[srgb]; }

std::uint8_t srgb_byte(double linear) {
  const auto& halfway = light().halfway;
  return static_cast<std::uint8_t>(std::upper_bound(halfway.begin(), halfway.end(), linear) - halfway.begin());
}

ShrunkRows::ShrunkRows(const RowSource& source, int most_width, Tall tall) : source_(source) {
  const PngLayout& from = source.layout();
  const ShrunkSize size = shrunk_size(from.width, from.height, most_width, tall);
  passed_on_ = size.width == from.width && size.source_rows == from.height;
  if (passed_on_) {
    layout_ = from;
    return;
  }
  alpha_ = from.colour == PngColour::rgba || (from.colour == PngColour::palette && source.transparent_entry());
  layout_.width = size.width;
  layout_.height = size.height;
  layout_.colour = alpha_ ? PngColour::rgba : PngColour::rgb;
  layout_.bit_depth = 8;
  source_rows_ = size.source_rows;
  if (size.width <= 0) return;
  if (from.colour == PngColour::palette) {
    // Every index a row can hold has an entry: one past the palette reads as its last.
    const std::vector<std::uint8_t>& entries = source.palette();
    const std::size_t count = entries.size() / 3;
    entry_light_.resize(std::size_t{3} << from.bit_depth);
    for (std::size_t i = 0; count > 0 && i < entry_light_.size() / 3; ++i) {
      for (std::size_t c = 0; c < 3; ++c) entry_light_[i * 3 + c] = light().of[entries[std::min(i, count - 1) * 3 + c]];
    }
  }
  column_of_.resize(static_cast<std::size_t>(from.width));
  columns_in_.assign(static_cast<std::size_t>(size.width), 0);
  const auto source_width = static_cast<std::uint64_t>(from.width);
  for (int x = 0; x < size.width; ++x) {
    const auto begin = static_cast<std::size_t>(static_cast<std::uint64_t>(x) * source_width / size.width);
    const auto end = static_cast<std::size_t>(static_cast<std::uint64_t>(x + 1) * source_width / size.width);
    for (std::size_t column = begin; column < end; ++column) column_of_[column] = x;
    columns_in_[static_cast<std::size_t>(x)] = static_cast<int>(end - begin);
  }
}

std::size_t ShrunkRows::row_bytes() const {
  if (passed_on_) return source_.row_bytes();
  return 1 + static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(channels_of(layout_.colour));
}

const std::vector<std::uint8_t>& ShrunkRows::palette() const {
  static const std::vector<std::uint8_t> none;
  return passed_on_ ? source_.palette() : none;
}

bool ShrunkRows::transparent_entry() const { return passed_on_ && source_.transparent_entry(); }

std::size_t ShrunkRows::rows_per_cell() const { return passed_on_ ? source_.rows_per_cell() : 1; }

void ShrunkRows::add_row(const std::uint8_t* row, double* sums) const {
  const PngLayout& from = source_.layout();
  const auto& of = light().of;
  const std::uint8_t* pixels = row + 1;
  const auto width = static_cast<std::size_t>(from.width);
  if (from.colour == PngColour::palette) {
    const bool transparent = source_.transparent_entry();
    const int depth = from.bit_depth;
    const unsigned mask = (1u << depth) - 1;
    const std::size_t step = alpha_ ? 4 : 3;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t bit = x * static_cast<std::size_t>(depth);
      const unsigned index = (pixels[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & mask;
      const double* rgb = &entry_light_[index * 3];
      double* sum = sums + static_cast<std::size_t>(column_of_[x]) * step;
      if (alpha_) {
        if (transparent && index == 0) continue;
        sum[3] += 1.0;
      }
      sum[0] += rgb[0];
      sum[1] += rgb[1];
      sum[2] += rgb[2];
    }
    return;
  }
  const std::size_t step = from.colour == PngColour::rgba ? 4 : 3;
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* pixel = pixels + x * step;
    double* sum = sums + static_cast<std::size_t>(column_of_[x]) * (alpha_ ? 4 : 3);
    if (alpha_) {
      const double alpha = pixel[3] / 255.0;
      sum[0] += of[pixel[0]] * alpha;
      sum[1] += of[pixel[1]] * alpha;
      sum[2] += of[pixel[2]] * alpha;
      sum[3] += alpha;
    } else {
      sum[0] += of[pixel[0]];
      sum[1] += of[pixel[1]];
      sum[2] += of[pixel[2]];
    }
  }
}

void ShrunkRows::draw(std::size_t first, std::size_t count, std::uint8_t* out) const {
  if (passed_on_) {
    source_.draw(first, count, out);
    return;
  }
  const std::size_t channels = alpha_ ? 4 : 3;
  const auto width = static_cast<std::size_t>(layout_.width);
  const auto height = static_cast<std::uint64_t>(layout_.height);
  const auto covered = static_cast<std::uint64_t>(source_rows_);
  const std::size_t source_bytes = source_.row_bytes();
  const std::size_t band_rows = std::max<std::size_t>(1, band_bytes / source_bytes);
  std::vector<std::uint8_t> band(band_rows * source_bytes);
  std::vector<double> sums(width * channels);
  // The band holds source rows band_first to band_first + band_count - 1.
  std::size_t band_first = 0;
  std::size_t band_count = 0;
  for (std::size_t y = first; y < first + count; ++y) {
    const auto begin = static_cast<std::size_t>(y * covered / height);
    const auto end = static_cast<std::size_t>((y + 1) * covered / height);
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::size_t row = begin; row < end; ++row) {
      if (row < band_first || row >= band_first + band_count) {
        band_first = row;
        band_count = std::min<std::size_t>(band_rows, static_cast<std::size_t>(covered) - row);
        source_.draw(band_first, band_count, band.data());
      }
      add_row(&band[(row - band_first) * source_bytes], sums.data());
    }
    std::uint8_t* line = out + (y - first) * row_bytes();
    line[0] = 0;  // filter: none
    const double rows = static_cast<double>(end - begin);
    for (std::size_t x = 0; x < width; ++x) {
      const double pixels = rows * columns_in_[x];
      const double* sum = &sums[x * channels];
      std::uint8_t* pixel = line + 1 + x * channels;
      if (!alpha_) {
        for (std::size_t c = 0; c < 3; ++c) pixel[c] = srgb_byte(sum[c] / pixels);
        continue;
      }
      // Colours weighted by their alpha: a transparent pixel lends the block no colour.
      for (std::size_t c = 0; c < 3; ++c) pixel[c] = sum[3] > 0 ? srgb_byte(sum[c] / sum[3]) : 0;
      pixel[3] = rounded_byte(sum[3] / pixels);
    }
  }
}

}  // namespace glyph2png
