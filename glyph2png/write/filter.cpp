// PNG row filters of 8-bit RGB and RGBA rows, and the choice of one for each row.
#include "filter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <zlib.h>

namespace glyph2png {
namespace {

// The bytes of a filtered row unlike the byte one pixel to their left (0 for the first pixel's):
// the rest are runs of one pixel, which deflate takes at a distance of one pixel for almost nothing,
// where a photo's small differences are each a literal however small. Weighing the bytes by their
// size as signed (the usual heuristic) took 13 % more bytes on the corpus's photo.
std::size_t changes_of(const std::uint8_t* bytes, std::size_t n, std::size_t pixel_bytes) {
  std::size_t changes = 0;
  const std::size_t lead = std::min(pixel_bytes, n);
  for (std::size_t i = 0; i < lead; ++i) changes += bytes[i] != 0 ? 1 : 0;
  for (std::size_t i = lead; i < n; ++i) changes += bytes[i] != bytes[i - pixel_bytes] ? 1 : 0;
  return changes;
}

// The deflated size of the bytes, at zlib's fastest level.
std::size_t deflated_size(const std::vector<std::uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED) != Z_OK) {
    return bytes.size();
  }
  return size;
}

}  // namespace

void filter_row(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                std::size_t pixel_bytes, std::uint8_t* out) {
  const std::size_t lead = std::min(pixel_bytes, bytes);  // the first pixel has none to its left
  switch (filter) {
    case RowFilter::none:
      std::memcpy(out, row, bytes);
      return;
    case RowFilter::sub:
      std::memcpy(out, row, lead);
      for (std::size_t i = lead; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - pixel_bytes]);
      return;
    case RowFilter::up:
      if (above == nullptr) {
        std::memcpy(out, row, bytes);
        return;
      }
      for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      return;
    case RowFilter::average:
      if (above == nullptr) {
        std::memcpy(out, row, lead);
        for (std::size_t i = lead; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - (row[i - pixel_bytes] >> 1));
        return;
      }
      for (std::size_t i = 0; i < lead; ++i) out[i] = static_cast<std::uint8_t>(row[i] - (above[i] >> 1));
      for (std::size_t i = lead; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - pixel_bytes] + above[i]) >> 1));
      }
      return;
    case RowFilter::paeth:
      // Against a first row of zeros, Paeth predicts from the left alone: it is Sub.
      if (above == nullptr) {
        filter_row(RowFilter::sub, row, above, bytes, pixel_bytes, out);
        return;
      }
      for (std::size_t i = 0; i < lead; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      for (std::size_t i = lead; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(
            row[i] - paeth_predictor(row[i - pixel_bytes], above[i], above[i - pixel_bytes]));
      }
      return;
  }
}

RowFilterChooser::RowFilterChooser(std::size_t row_bytes, std::size_t pixel_bytes)
    : row_bytes_(row_bytes), pixel_bytes_(pixel_bytes), candidate_(row_bytes), best_(row_bytes) {}

void RowFilterChooser::filter_rows(std::uint8_t* rows, std::size_t count, const std::uint8_t* above) {
  if (row_bytes_ < 2) return;
  const std::size_t bytes = row_bytes_ - 1;
  // From the last row up, so that the row above each is still unfiltered when it is filtered.
  for (std::size_t r = count; r-- > 0;) {
    std::uint8_t* row = rows + r * row_bytes_;
    const std::uint8_t* pixels = row + 1;
    const std::uint8_t* over = r > 0 ? rows + (r - 1) * row_bytes_ + 1 : above;
    RowFilter chosen = RowFilter::none;
    std::size_t least = changes_of(pixels, bytes, pixel_bytes_);
    for (int f = 1; f < row_filter_count && least > 0; ++f) {
      const auto filter = static_cast<RowFilter>(f);
      // Against a first row of zeros, Up is None and Paeth is Sub: nothing new to weigh.
      if (over == nullptr && (filter == RowFilter::up || filter == RowFilter::paeth)) continue;
      filter_row(filter, pixels, over, bytes, pixel_bytes_, candidate_.data());
      const std::size_t changes = changes_of(candidate_.data(), bytes, pixel_bytes_);
      if (changes < least) {
        least = changes;
        chosen = filter;
        candidate_.swap(best_);
      }
    }
    row[0] = static_cast<std::uint8_t>(chosen);
    if (chosen != RowFilter::none) std::memcpy(row + 1, best_.data(), bytes);
  }
}

RowDrawer filtered(const RowDrawer& draw, std::size_t row_bytes, std::size_t pixel_bytes) {
  return [&draw, row_bytes, pixel_bytes](std::size_t first, std::size_t count, std::uint8_t* out) {
    draw(first, count, out);
    if (count == 0) return;
    std::vector<std::uint8_t> above;
    if (first > 0) {
      above.resize(row_bytes);
      draw(first - 1, 1, above.data());
    }
    RowFilterChooser chooser(row_bytes, pixel_bytes);
    chooser.filter_rows(out, count, above.empty() ? nullptr : above.data() + 1);
  };
}

bool filtering_pays(const RowDrawer& draw, std::size_t rows, std::size_t row_bytes, std::size_t pixel_bytes,
                    std::size_t period) {
  if (rows == 0 || row_bytes < 2) return false;
  // Bands of two rows of cells (at least 16 rows), so that a band holds the repeats from row to row
  // and from cell to cell; about an eighth of the rows in all, at most 64 KiB a band, evenly spaced.
  constexpr std::size_t least_band_rows = 16;
  constexpr std::size_t most_band_bytes = 64 * 1024;
  constexpr std::size_t sampled_share = 8;  // one row in so many
  constexpr std::size_t most_bands = 16;
  std::size_t band = std::max(least_band_rows, 2 * std::max<std::size_t>(1, period));
  band = std::min({band, rows, std::max<std::size_t>(1, most_band_bytes / row_bytes)});
  const std::size_t bands = std::clamp<std::size_t>(rows / sampled_share / band, 1, most_bands);
  std::vector<std::uint8_t> drawn;
  std::vector<std::uint8_t> above(row_bytes);
  std::size_t as_drawn = 0;
  std::size_t filtered = 0;
  RowFilterChooser chooser(row_bytes, pixel_bytes);
  for (std::size_t b = 0; b < bands; ++b) {
    // Band b starts in the middle of its share of the rows.
    const std::size_t share = rows / bands;
    const std::size_t first = b * share + (share - std::min(share, band)) / 2;
    const std::size_t count = std::min(band, rows - first);
    drawn.resize(count * row_bytes);
    draw(first, count, drawn.data());
    as_drawn += deflated_size(drawn);
    if (first > 0) draw(first - 1, 1, above.data());
    chooser.filter_rows(drawn.data(), count, first > 0 ? above.data() + 1 : nullptr);
    filtered += deflated_size(drawn);
  }
  // The bands see only the repeats near them: rows as drawn also repeat rows and cells far off in
  // the whole picture, which their differences do not. Filtered bands 0.93 of the drawn ones
  // (a colour chart of glyphs) were 1.13 of them on the whole picture; a photo's are 0.3.
  constexpr std::size_t pays_numerator = 3;
  constexpr std::size_t pays_denominator = 4;
  return filtered * pays_denominator < as_drawn * pays_numerator;
}

}  // namespace glyph2png
