// PNG row filters of 8-bit RGB and RGBA rows, and the choice of one for each row.
#include "filter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <zlib.h>

namespace glyph2png {
namespace {

// A pixel's bytes, as a constant (std::integral_constant of 3 or 4: the loops below then know
// their stride when compiled) or as a plain number for any other.
template <std::size_t N>
using Stride = std::integral_constant<std::size_t, N>;

std::uint64_t load64(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The bytes of a word that are not 0, eight at a time: each byte's bits folded into its lowest.
unsigned nonzero_bytes(std::uint64_t word) {
  constexpr std::uint64_t lowest_bits = 0x0101010101010101u;
  word |= word >> 4;
  word |= word >> 2;
  word |= word >> 1;
  return static_cast<unsigned>(((word & lowest_bits) * lowest_bits) >> 56);
}

// The bytes from..to - 1 unlike the byte one pixel to their left (from at least a pixel in).
template <class Step>
std::size_t changes_in(const std::uint8_t* bytes, std::size_t from, std::size_t to, Step step) {
  const std::size_t p = step;
  std::size_t changes = 0;
  std::size_t i = from;
  for (; i + sizeof(std::uint64_t) <= to; i += sizeof(std::uint64_t)) {
    changes += nonzero_bytes(load64(bytes + i) ^ load64(bytes + i - p));
  }
  for (; i < to; ++i) changes += bytes[i] != bytes[i - p] ? 1 : 0;
  return changes;
}

// out[from..to - 1] filtered, from at least a pixel in; above: the row above, zeros for the first.
template <class Step>
void filter_range(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t from,
                  std::size_t to, Step step, std::uint8_t* out) {
  const std::size_t p = step;
  switch (filter) {
    case RowFilter::none:
      std::memcpy(out + from, row + from, to - from);
      return;
    case RowFilter::sub:
      for (std::size_t i = from; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - p]);
      return;
    case RowFilter::up:
      for (std::size_t i = from; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      return;
    case RowFilter::average:
      for (std::size_t i = from; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - p] + above[i]) >> 1));
      return;
    case RowFilter::paeth:
      // paeth_predictor without branches: the estimate's distances from left, above and upper
      // left are |above - upper left|, |left - upper left| and |left + above - 2 upper left|.
      for (std::size_t i = from; i < to; ++i) {
        const int a = row[i - p];
        const int b = above[i];
        const int c = above[i - p];
        const int to_left = std::abs(b - c);
        const int to_above = std::abs(a - c);
        const int to_upper_left = std::abs(a + b - 2 * c);
        const int predicted = to_left <= to_above && to_left <= to_upper_left ? a : (to_above <= to_upper_left ? b : c);
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
      }
      return;
  }
}

// The first pixel filtered: nothing to its left, so Sub is None, Average halves the byte above
// and Paeth is Up.
void filter_lead(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t lead,
                 std::uint8_t* out) {
  for (std::size_t i = 0; i < lead; ++i) {
    const int b = above[i];
    const int predicted = filter == RowFilter::up || filter == RowFilter::paeth ? b : filter == RowFilter::average ? b >> 1 : 0;
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

// The row filtered into out, and its bytes unlike the byte one pixel to their left (0 for the
// first pixel's): the rest are runs of one pixel, which deflate takes at a distance of one pixel
// for almost nothing, where a photo's small differences are each a literal however small. Weighing
// the bytes by their size as signed (the usual heuristic) took 9 % more bytes on the corpus's
// photo (6,675 against 6,118). The filtering stops between blocks once the count reaches enough (out is then partial).
template <class Step>
std::size_t filter_counted(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                           Step step, std::uint8_t* out, std::size_t enough) {
  constexpr std::size_t block_bytes = 256;
  const std::size_t lead = std::min<std::size_t>(step, bytes);
  filter_lead(filter, row, above, lead, out);
  std::size_t changes = 0;
  for (std::size_t i = 0; i < lead; ++i) changes += out[i] != 0 ? 1 : 0;
  for (std::size_t from = lead; from < bytes && changes < enough; from += block_bytes) {
    const std::size_t to = std::min(bytes, from + block_bytes);
    filter_range(filter, row, above, from, to, step, out);
    changes += changes_in(out, from, to, step);
  }
  return changes;
}

template <class Step>
void filter_bytes(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, Step step,
                  std::uint8_t* out) {
  const std::vector<std::uint8_t> zeros(above == nullptr ? bytes : 0);
  if (above == nullptr) above = zeros.data();
  const std::size_t lead = std::min<std::size_t>(step, bytes);
  filter_lead(filter, row, above, lead, out);
  filter_range(filter, row, above, lead, bytes, step, out);
}

// The filters in the order they are weighed; the first of the fewest changes is taken. Up comes
// before Sub: a photo's rows are most often Up's, and a good count found early ends the others'
// filtering early.
constexpr RowFilter weighing_order[] = {RowFilter::up, RowFilter::sub, RowFilter::paeth, RowFilter::average};

template <class Step>
RowFilter choose_and_filter(std::uint8_t* pixels, const std::uint8_t* over, std::size_t bytes, Step step,
                            const std::vector<std::uint8_t>& zeros, std::vector<std::uint8_t>& candidate,
                            std::vector<std::uint8_t>& best) {
  const std::size_t lead = std::min<std::size_t>(step, bytes);
  std::size_t least = changes_in(pixels, lead, bytes, step);
  for (std::size_t i = 0; i < lead; ++i) least += pixels[i] != 0 ? 1 : 0;
  if (least == 0) return RowFilter::none;
  // A row the same as the one above: Up leaves it all zeros, no change at all.
  if (over != nullptr && std::memcmp(pixels, over, bytes) == 0) {
    std::memset(pixels, 0, bytes);
    return RowFilter::up;
  }
  const bool first_row = over == nullptr;
  if (first_row) over = zeros.data();
  RowFilter chosen = RowFilter::none;
  for (const RowFilter filter : weighing_order) {
    if (least == 0) break;
    // Against a first row of zeros, Up is None and Paeth is Sub: nothing new to weigh.
    if (first_row && (filter == RowFilter::up || filter == RowFilter::paeth)) continue;
    const std::size_t changes = filter_counted(filter, pixels, over, bytes, step, candidate.data(), least);
    if (changes < least) {
      least = changes;
      chosen = filter;
      candidate.swap(best);
    }
  }
  if (chosen != RowFilter::none) std::memcpy(pixels, best.data(), bytes);
  return chosen;
}

// The deflated sizes of byte runs, at zlib's fastest level: one stream reset for each run, its
// output thrown away a buffer at a time. Its window and tables are as small as runs of so many
// bytes need (zlib's defaults take 256 KiB, however short the run).
class DeflatedSize {
 public:
  explicit DeflatedSize(std::size_t run_bytes) {
    constexpr int least_window_bits = 9;
    constexpr int most_window_bits = 15;
    constexpr int default_memory_level = 8;
    int window_bits = least_window_bits;
    while (window_bits < most_window_bits && (std::size_t{1} << window_bits) < run_bytes) ++window_bits;
    // zlib's default level pairs a window of 2^15 with tables of level 8; smaller by as much.
    const int memory_level = default_memory_level - (most_window_bits - window_bits);
    ready_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, window_bits, std::max(1, memory_level),
                          Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~DeflatedSize() {
    if (ready_) deflateEnd(&stream_);
  }
  DeflatedSize(const DeflatedSize&) = delete;
  DeflatedSize& operator=(const DeflatedSize&) = delete;

  // The bytes' size deflated; their own size when zlib cannot say.
  std::size_t of(const std::vector<std::uint8_t>& bytes) {
    if (!ready_ || deflateReset(&stream_) != Z_OK) return bytes.size();
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    while (status == Z_OK) {
      stream_.next_out = out_.data();
      stream_.avail_out = static_cast<uInt>(out_.size());
      status = deflate(&stream_, Z_FINISH);
    }
    return status == Z_STREAM_END ? static_cast<std::size_t>(stream_.total_out) : bytes.size();
  }

 private:
  static constexpr std::size_t out_bytes = 16 * 1024;
  z_stream stream_{};
  bool ready_ = false;
  std::array<std::uint8_t, out_bytes> out_{};
};

}  // namespace

void filter_row(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                std::size_t pixel_bytes, std::uint8_t* out) {
  if (pixel_bytes == 3) return filter_bytes(filter, row, above, bytes, Stride<3>{}, out);
  if (pixel_bytes == 4) return filter_bytes(filter, row, above, bytes, Stride<4>{}, out);
  filter_bytes(filter, row, above, bytes, pixel_bytes, out);
}

RowFilterChooser::RowFilterChooser(std::size_t row_bytes, std::size_t pixel_bytes)
    : row_bytes_(row_bytes), pixel_bytes_(pixel_bytes), zeros_(row_bytes), candidate_(row_bytes), best_(row_bytes) {}

void RowFilterChooser::filter_rows(std::uint8_t* rows, std::size_t count, const std::uint8_t* above) {
  if (row_bytes_ < 2) return;
  const std::size_t bytes = row_bytes_ - 1;
  // From the last row up, so that the row above each is still unfiltered when it is filtered.
  for (std::size_t r = count; r-- > 0;) {
    std::uint8_t* row = rows + r * row_bytes_;
    const std::uint8_t* over = r > 0 ? rows + (r - 1) * row_bytes_ + 1 : above;
    RowFilter chosen;
    if (pixel_bytes_ == 3) {
      chosen = choose_and_filter(row + 1, over, bytes, Stride<3>{}, zeros_, candidate_, best_);
    } else if (pixel_bytes_ == 4) {
      chosen = choose_and_filter(row + 1, over, bytes, Stride<4>{}, zeros_, candidate_, best_);
    } else {
      chosen = choose_and_filter(row + 1, over, bytes, pixel_bytes_, zeros_, candidate_, best_);
    }
    row[0] = static_cast<std::uint8_t>(chosen);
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
  // Bands of a row of cells (at least 8 pixel rows), which holds the repeats from row to row; about
  // an eighth of the rows in all, evenly spaced, at most 64 KiB a band and 128 KiB in all (an eighth
  // of a tall picture cost a sixth of its whole conversion's time). Bands of 8 to 32 rows told a
  // photo (0.3 to 0.46) from glyph art (0.84 to 1.09) alike.
  constexpr std::size_t least_band_rows = 8;
  constexpr std::size_t most_band_bytes = 64 * 1024;
  constexpr std::size_t most_sample_bytes = 128 * 1024;
  constexpr std::size_t sampled_share = 8;  // one row in so many
  std::size_t band = std::max(least_band_rows, period);
  band = std::min({band, rows, std::max<std::size_t>(1, most_band_bytes / row_bytes)});
  const std::size_t most_bands = std::max<std::size_t>(1, most_sample_bytes / (band * row_bytes));
  const std::size_t bands = std::clamp<std::size_t>(rows / sampled_share / band, 1, most_bands);
  std::vector<std::uint8_t> drawn;
  std::vector<std::uint8_t> above(row_bytes);
  std::size_t as_drawn = 0;
  std::size_t filtered = 0;
  RowFilterChooser chooser(row_bytes, pixel_bytes);
  DeflatedSize deflated(band * row_bytes);
  for (std::size_t b = 0; b < bands; ++b) {
    // Band b starts in the middle of its share of the rows.
    const std::size_t share = rows / bands;
    const std::size_t first = b * share + (share - std::min(share, band)) / 2;
    const std::size_t count = std::min(band, rows - first);
    drawn.resize(count * row_bytes);
    draw(first, count, drawn.data());
    as_drawn += deflated.of(drawn);
    if (first > 0) draw(first - 1, 1, above.data());
    chooser.filter_rows(drawn.data(), count, first > 0 ? above.data() + 1 : nullptr);
    filtered += deflated.of(drawn);
  }
  // The bands see only the repeats near them: rows as drawn also repeat rows and cells far off in
  // the whole picture, which their differences do not. Filtered bands 0.93 of the drawn ones
  // (a colour chart of glyphs) were 1.13 of them on the whole picture; a photo's are 0.3.
  constexpr std::size_t pays_numerator = 3;
  constexpr std::size_t pays_denominator = 4;
  return filtered * pays_denominator < as_drawn * pays_numerator;
}

}  // namespace glyph2png
