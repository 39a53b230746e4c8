// PNG row filters of 8-bit RGB and RGBA rows, and the choice of one for each row.
#include "filter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace glyph2png {
namespace {

// A filtered byte's weight in the choice: its distance from 0 as a signed byte, so that small
// steps down (255, 254, ...) weigh as little as small steps up.
inline std::size_t weight(std::uint8_t b) { return b < 128 ? b : 256u - b; }

std::size_t weight_of(const std::uint8_t* bytes, std::size_t n, std::size_t enough) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += weight(bytes[i]);
    // A row already heavier than the best so far is not worth weighing to its end; checked
    // every 64 bytes so that the loop stays a plain sum in between.
    if ((i & 63) == 63 && sum >= enough) return sum;
  }
  return sum;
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
    std::size_t least = weight_of(pixels, bytes, SIZE_MAX);
    for (int f = 1; f < row_filter_count && least > 0; ++f) {
      const auto filter = static_cast<RowFilter>(f);
      // Against a first row of zeros, Up is None and Paeth is Sub: nothing new to weigh.
      if (over == nullptr && (filter == RowFilter::up || filter == RowFilter::paeth)) continue;
      filter_row(filter, pixels, over, bytes, pixel_bytes_, candidate_.data());
      const std::size_t sum = weight_of(candidate_.data(), bytes, least);
      if (sum < least) {
        least = sum;
        chosen = filter;
        candidate_.swap(best_);
      }
    }
    row[0] = static_cast<std::uint8_t>(chosen);
    if (chosen != RowFilter::none) std::memcpy(row + 1, best_.data(), bytes);
  }
}

}  // namespace glyph2png
