// PNG row filters of 8-bit RGB and RGBA rows, and the choice of one for each row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace glyph2png {

// A row's filter: how each byte is predicted from the pixel to its left, above, or both (the
// value written before the row).
enum class RowFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

inline constexpr int row_filter_count = 5;

// Paeth's predictor: of left, above and upper left, the one nearest left + above - upper left
// (ties to left, then above).
inline std::uint8_t paeth_predictor(std::uint8_t left, std::uint8_t above, std::uint8_t upper_left) {
  const int estimate = left + above - upper_left;
  const int to_left = estimate > left ? estimate - left : left - estimate;
  const int to_above = estimate > above ? estimate - above : above - estimate;
  const int to_upper_left = estimate > upper_left ? estimate - upper_left : upper_left - estimate;
  if (to_left <= to_above && to_left <= to_upper_left) return left;
  return to_above <= to_upper_left ? above : upper_left;
}

// The bytes of one row filtered: row and above are pixel bytes (no filter byte), above null for
// the first row (read as zeros); pixel_bytes are a pixel's bytes (3 RGB, 4 RGBA).
void filter_row(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                std::size_t pixel_bytes, std::uint8_t* out);

// Filters drawn PNG rows in place, each with the filter that leaves the fewest bytes unlike the
// byte one pixel to their left (on a tie, the first of None, Up, Sub, Paeth, Average). Not
// thread-safe: one per thread.
class RowFilterChooser {
 public:
  // row_bytes: a row's bytes, its filter byte included.
  RowFilterChooser(std::size_t row_bytes, std::size_t pixel_bytes);

  // count rows, each its filter byte (written here) and its pixels; above: the unfiltered pixels
  // of the row before the first, or null when the first is the picture's first.
  void filter_rows(std::uint8_t* rows, std::size_t count, const std::uint8_t* above);

 private:
  std::size_t row_bytes_;
  std::size_t pixel_bytes_;
  std::vector<std::uint8_t> zeros_;  // the row above the first
  std::vector<std::uint8_t> candidate_;
  std::vector<std::uint8_t> best_;
};

// Draws rows first to first + count - 1 into out, each its filter byte (0) and its pixels.
using RowDrawer = std::function<void(std::size_t first, std::size_t count, std::uint8_t* out)>;

// The rows as draw draws them, filtered: a row's filter and bytes depend on it and the row above
// alone (drawn again for the first row asked for), so that any run of rows comes out as those
// rows of the whole picture filtered in one run, whichever piece of the deflate reads it, on
// whichever thread. draw must outlive the drawer returned.
RowDrawer filtered(const RowDrawer& draw, std::size_t row_bytes, std::size_t pixel_bytes);

// Whether the picture's rows are worth filtering: bands of rows from top to bottom deflated as
// drawn and filtered (by zlib at its fastest), the filtered taken when they come out well shorter.
// period: the pixel rows of a row of cells (1 when not known).
bool filtering_pays(const RowDrawer& draw, std::size_t rows, std::size_t row_bytes, std::size_t pixel_bytes,
                    std::size_t period);

}  // namespace glyph2png
