// PNG row filters: undone by the test's own unfilter, chosen row by row, and through the encoder.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw.hpp"
#include "encode.hpp"
#include "filter.hpp"
#include "said.hpp"

namespace glyph2png {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr RowFilter every_filter[] = {RowFilter::none, RowFilter::sub, RowFilter::up, RowFilter::average,
                                      RowFilter::paeth};

// The decoder's side, written from the PNG format's definitions and not from filter.cpp: the raw
// row back from its filtered bytes and the raw row above (all zeros for the first row).
Bytes unfilter(RowFilter filter, const Bytes& filtered, const Bytes& above, std::size_t pixel_bytes) {
  Bytes row(filtered.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
    const int b = above[i];
    const int c = i >= pixel_bytes ? above[i - pixel_bytes] : 0;
    int predicted = 0;
    switch (filter) {
      case RowFilter::none: predicted = 0; break;
      case RowFilter::sub: predicted = a; break;
      case RowFilter::up: predicted = b; break;
      case RowFilter::average: predicted = (a + b) / 2; break;
      case RowFilter::paeth: {
        const int p = a + b - c;
        const int pa = std::abs(p - a);
        const int pb = std::abs(p - b);
        const int pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        break;
      }
    }
    row[i] = static_cast<std::uint8_t>(filtered[i] + predicted);
  }
  return row;
}

std::uint8_t noise(std::size_t i, std::uint32_t seed) {
  std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u ^ seed * 40503u;
  x ^= x >> 15;
  x *= 2246822519u;
  return static_cast<std::uint8_t>(x >> 13);
}

Bytes noise_row(std::size_t bytes, std::uint32_t seed) {
  Bytes row(bytes);
  for (std::size_t i = 0; i < bytes; ++i) row[i] = noise(i, seed);
  return row;
}

TEST(RowFilters, PaethPicksTheNeighbourNearestTheEstimateLeftThenAbove) {
  struct Case {
    std::uint8_t left, above, upper_left, predicted;
  };
  const Case cases[] = {
      {10, 20, 14, 14},   // upper left nearest
      {10, 20, 5, 20},    // above nearest
      {20, 10, 5, 20},    // left nearest
      {30, 30, 10, 30},   // left and above alike: left
      {3, 0, 2, 0},       // above and upper left as near: above
      {0, 3, 2, 0},       // left and upper left as near: left
      {255, 255, 0, 255}, // the estimate beyond a byte's range
      {0, 0, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.above) + " " + std::to_string(c.upper_left));
    EXPECT_EQ(paeth_predictor(c.left, c.above, c.upper_left), c.predicted);
  }
}

TEST(RowFilters, TwoPixelsFilteredByHand) {
  const Bytes row{10, 20, 30, 15, 18, 40};
  const Bytes above{5, 25, 30, 20, 10, 50};
  struct Case {
    RowFilter filter;
    bool first_row;
    Bytes expected;
  };
  const Case cases[] = {
      {RowFilter::none, false, {10, 20, 30, 15, 18, 40}},
      {RowFilter::sub, false, {10, 20, 30, 5, 254, 10}},
      {RowFilter::up, false, {5, 251, 0, 251, 8, 246}},
      {RowFilter::average, false, {8, 8, 15, 0, 3, 0}},
      {RowFilter::paeth, false, {5, 251, 0, 251, 8, 246}},
      // Against a first row of zeros: Up is None, Average halves the left, Paeth is Sub.
      {RowFilter::up, true, {10, 20, 30, 15, 18, 40}},
      {RowFilter::average, true, {10, 20, 30, 10, 8, 25}},
      {RowFilter::paeth, true, {10, 20, 30, 5, 254, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("filter " + std::to_string(static_cast<int>(c.filter)) + (c.first_row ? ", first row" : ""));
    Bytes out(row.size());
    filter_row(c.filter, row.data(), c.first_row ? nullptr : above.data(), row.size(), 3, out.data());
    EXPECT_EQ(out, c.expected);
  }
}

// Every filter at odd widths, of RGB and RGBA pixels, the first row and a later one.
TEST(RowFilters, EveryFilterIsUndoneByTheDecodersUnfilter) {
  for (const std::size_t pixel_bytes : {3u, 4u}) {
    for (const std::size_t width : {1u, 2u, 3u, 7u, 33u, 641u}) {
      const std::size_t bytes = width * pixel_bytes;
      const Bytes row = noise_row(bytes, static_cast<std::uint32_t>(width));
      const Bytes above = noise_row(bytes, static_cast<std::uint32_t>(width + 1000));
      for (const RowFilter filter : every_filter) {
        for (const bool first_row : {true, false}) {
          SCOPED_TRACE(std::to_string(pixel_bytes) + " bytes a pixel, width " + std::to_string(width) + ", filter " +
                       std::to_string(static_cast<int>(filter)) + (first_row ? ", first row" : ""));
          Bytes out(bytes);
          filter_row(filter, row.data(), first_row ? nullptr : above.data(), bytes, pixel_bytes, out.data());
          EXPECT_EQ(unfilter(filter, out, first_row ? Bytes(bytes) : above, pixel_bytes), row);
        }
      }
    }
  }
}

// Rows built so that one filter leaves a single byte value (c) throughout, from the row above.
Bytes row_suiting(RowFilter filter, const Bytes& above, std::size_t pixel_bytes, std::uint32_t seed) {
  const std::size_t bytes = above.size();
  Bytes row(bytes);
  const std::uint8_t c = static_cast<std::uint8_t>(17 + seed % 50);
  for (std::size_t i = 0; i < bytes; ++i) {
    const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
    const int b = above[i];
    const int ul = i >= pixel_bytes ? above[i - pixel_bytes] : 0;
    switch (filter) {
      case RowFilter::none: row[i] = c; break;  // one colour throughout
      case RowFilter::sub: row[i] = static_cast<std::uint8_t>(a + c); break;
      case RowFilter::up: row[i] = static_cast<std::uint8_t>(b + c); break;
      case RowFilter::average: row[i] = static_cast<std::uint8_t>((a + b) / 2 + c); break;
      case RowFilter::paeth:
        row[i] = static_cast<std::uint8_t>(
            paeth_predictor(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(ul)) + c);
        break;
    }
  }
  return row;
}

// A picture whose rows suit each filter in turn, each below a row of noise, in PNG form (a filter byte
// of 0 and the pixels): the filter each row should be given (-1: any, for the noise), and the rows.
struct Suited {
  std::vector<int> filters;
  Bytes rows;
};

Suited suited_rows(std::size_t width, std::size_t pixel_bytes, std::size_t height) {
  Suited out;
  const std::size_t bytes = width * pixel_bytes;
  Bytes above;
  for (std::size_t y = 0; y < height; ++y) {
    Bytes row;
    if (y % 2 == 0) {
      row = noise_row(bytes, static_cast<std::uint32_t>(y));
      out.filters.push_back(-1);
    } else {
      const RowFilter filter = every_filter[y / 2 % row_filter_count];
      row = row_suiting(filter, above, pixel_bytes, static_cast<std::uint32_t>(y));
      out.filters.push_back(static_cast<int>(filter));
    }
    out.rows.push_back(0);
    out.rows.insert(out.rows.end(), row.begin(), row.end());
    above = row;
  }
  return out;
}

TEST(RowFilters, EachRowTakesTheFilterThatSuitsItAndUndoesToItself) {
  struct Case {
    std::size_t width;
    std::size_t pixel_bytes;
  };
  const Case cases[] = {{5, 3}, {33, 3}, {250, 3}, {7, 4}, {101, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", " + std::to_string(c.pixel_bytes) + " bytes a pixel");
    const std::size_t height = 25;
    const std::size_t row_bytes = 1 + c.width * c.pixel_bytes;
    const Suited suited = suited_rows(c.width, c.pixel_bytes, height);
    Bytes filtered = suited.rows;
    RowFilterChooser chooser(row_bytes, c.pixel_bytes);
    chooser.filter_rows(filtered.data(), height, nullptr);
    Bytes above(row_bytes - 1);
    for (std::size_t y = 0; y < height; ++y) {
      SCOPED_TRACE("row " + std::to_string(y));
      const auto filter = static_cast<RowFilter>(filtered[y * row_bytes]);
      ASSERT_LT(filtered[y * row_bytes], row_filter_count);
      if (suited.filters[y] >= 0) {
        EXPECT_EQ(static_cast<int>(filter), suited.filters[y]);
      }
      const auto at = static_cast<std::ptrdiff_t>(y * row_bytes);
      const Bytes bytes(filtered.begin() + at + 1, filtered.begin() + at + static_cast<std::ptrdiff_t>(row_bytes));
      const Bytes raw(suited.rows.begin() + at + 1, suited.rows.begin() + at + static_cast<std::ptrdiff_t>(row_bytes));
      const Bytes undone = unfilter(filter, bytes, above, c.pixel_bytes);
      EXPECT_EQ(undone, raw);
      above = raw;
    }
  }
}

// Rows filtered in two runs, the second given the unfiltered row above it, as the deflate's pieces
// read them, are the rows filtered in one: a row's filter depends on it and the row above alone.
TEST(RowFilters, RowsCutAnywhereFilterAsInOneRun) {
  const std::size_t width = 37;
  const std::size_t pixel_bytes = 4;
  const std::size_t height = 24;
  const std::size_t row_bytes = 1 + width * pixel_bytes;
  const Suited suited = suited_rows(width, pixel_bytes, height);
  Bytes whole = suited.rows;
  RowFilterChooser(row_bytes, pixel_bytes).filter_rows(whole.data(), height, nullptr);
  for (const std::size_t cut : {1u, 2u, 5u, 6u, 13u, 23u}) {
    SCOPED_TRACE("cut before row " + std::to_string(cut));
    Bytes pieces = suited.rows;
    const Bytes above(suited.rows.begin() + static_cast<std::ptrdiff_t>((cut - 1) * row_bytes + 1),
                      suited.rows.begin() + static_cast<std::ptrdiff_t>(cut * row_bytes));
    RowFilterChooser chooser(row_bytes, pixel_bytes);
    chooser.filter_rows(pieces.data() + cut * row_bytes, height - cut, above.data());
    chooser.filter_rows(pieces.data(), cut, nullptr);
    EXPECT_EQ(pieces, whole);
  }
}

// The encoder's reads: any run of rows (a piece of the deflate, or the window before one) comes out
// as those rows of the whole picture filtered at once.
TEST(RowFilters, AnyRunReadFilteredIsThoseRowsOfTheWholePicture) {
  for (const std::size_t pixel_bytes : {3u, 4u}) {
    SCOPED_TRACE(std::to_string(pixel_bytes) + " bytes a pixel");
    const std::size_t width = 29;
    const std::size_t height = 20;
    const std::size_t row_bytes = 1 + width * pixel_bytes;
    const Suited suited = suited_rows(width, pixel_bytes, height);
    const RowDrawer draw = [&suited, row_bytes](std::size_t first, std::size_t count, std::uint8_t* out) {
      std::memcpy(out, suited.rows.data() + first * row_bytes, count * row_bytes);
    };
    const RowDrawer read = filtered(draw, row_bytes, pixel_bytes);
    Bytes whole(height * row_bytes);
    read(0, height, whole.data());
    Bytes expected = suited.rows;
    RowFilterChooser(row_bytes, pixel_bytes).filter_rows(expected.data(), height, nullptr);
    EXPECT_EQ(whole, expected);
    for (std::size_t first = 0; first < height; ++first) {
      for (const std::size_t count : {1u, 2u, 7u}) {
        if (first + count > height) continue;
        SCOPED_TRACE("rows " + std::to_string(first) + " to " + std::to_string(first + count - 1));
        Bytes run(count * row_bytes);
        read(first, count, run.data());
        EXPECT_TRUE(std::equal(run.begin(), run.end(), whole.begin() + static_cast<std::ptrdiff_t>(first * row_bytes)));
      }
    }
  }
}

// Rows of RGB or RGBA pixels given whole, for the encoder.
class GivenRows : public RowSource {
 public:
  GivenRows(int width, int height, PngColour colour, Bytes rows, std::size_t period)
      : layout_{width, height, colour, 8}, rows_(std::move(rows)), period_(period) {}
  const PngLayout& layout() const override { return layout_; }
  std::size_t row_bytes() const override {
    return 1 + static_cast<std::size_t>(layout_.width) * (layout_.colour == PngColour::rgba ? 4 : 3);
  }
  const std::vector<std::uint8_t>& palette() const override { return no_palette_; }
  bool transparent_entry() const override { return false; }
  void draw(std::size_t first, std::size_t count, std::uint8_t* out) const override {
    std::memcpy(out, rows_.data() + first * row_bytes(), count * row_bytes());
  }
  std::size_t rows_per_cell() const override { return period_; }

 private:
  PngLayout layout_;
  Bytes rows_;
  std::size_t period_;
  std::vector<std::uint8_t> no_palette_;
};

// A photo drawn in cells: blocks of cell_width x cell_height pixels of one colour each, the colours
// changing a little from block to block; alpha (RGBA) falls from 255 along the row.
Bytes photo_rows(int width, int height, std::size_t pixel_bytes, int cell_width, int cell_height) {
  Bytes rows;
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    for (int x = 0; x < width; ++x) {
      const int bx = x / cell_width;
      const int by = y / cell_height;
      rows.push_back(static_cast<std::uint8_t>(40 + bx * 2 + by));
      rows.push_back(static_cast<std::uint8_t>(200 - by * 3 + bx % 5));
      rows.push_back(static_cast<std::uint8_t>(90 + (bx + by) % 17));
      if (pixel_bytes == 4) rows.push_back(static_cast<std::uint8_t>(255 - bx % 64));
    }
  }
  return rows;
}

std::uint32_t be32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

std::size_t image_data_bytes(const Bytes& png) {
  std::size_t bytes = 0;
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(&png[at])) {
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) bytes += be32(&png[at]);
  }
  return bytes;
}

// The rows of the PNG's image data as zlib inflates them, filter bytes and all: frame 0's (IDAT),
// or with frame_data, the other frames' (fdAT, each after its sequence number) one after the other.
Bytes inflated_rows(const Bytes& png, std::size_t size, bool frame_data = false) {
  Bytes stream;
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(&png[at])) {
    const std::size_t skip = frame_data ? 4 : 0;
    if (std::memcmp(&png[at + 4], frame_data ? "fdAT" : "IDAT", 4) == 0) {
      stream.insert(stream.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8 + skip),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8 + be32(&png[at])));
    }
  }
  Bytes rows(size);
  uLongf length = static_cast<uLongf>(size);
  if (uncompress(rows.data(), &length, stream.data(), static_cast<uLong>(stream.size())) != Z_OK || length != size) {
    return {};
  }
  return rows;
}

// The pixels libpng decodes, as RGBA.
Bytes decoded_rgba(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  return rgba;
}

Bytes as_rgba(const Bytes& rows, int width, int height, std::size_t pixel_bytes) {
  Bytes rgba;
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(width) * pixel_bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rows[static_cast<std::size_t>(y) * row_bytes + 1 + static_cast<std::size_t>(x) * pixel_bytes];
      rgba.insert(rgba.end(), {p[0], p[1], p[2], pixel_bytes == 4 ? p[3] : std::uint8_t{255}});
    }
  }
  return rgba;
}

Bytes encoded(const RowSource& rows, int threads) {
  MemorySink sink;
  EXPECT_EQ(said(encode_rows(rows, {}, threads, sink)), "");
  return sink.bytes;
}

// Through the encoder: libpng's decoding is the pixels given, at every thread count the same
// bytes, and rows at the deflate's piece boundaries (64 KiB and more of rows a piece) decode too.
TEST(FilteredPng, RgbAndRgbaPhotosDecodeToTheirPixelsFilteredAtEveryThreadCount) {
  struct Case {
    const char* name;
    int width, height;
    PngColour colour;
    int cell_width, cell_height;
    bool filtered;  // some row is not None
  };
  const Case cases[] = {
      {"one RGB row", 1001, 1, PngColour::rgb, 1, 16, true},
      {"one RGBA row", 333, 1, PngColour::rgba, 1, 16, true},
      {"one RGB pixel", 1, 1, PngColour::rgb, 8, 16, false},
      {"odd RGB", 77, 45, PngColour::rgb, 8, 16, true},
      {"odd RGBA", 51, 33, PngColour::rgba, 9, 14, true},
      {"RGB of many pieces", 801, 800, PngColour::rgb, 8, 16, true},
      {"RGBA of many pieces", 699, 700, PngColour::rgba, 8, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t pixel_bytes = c.colour == PngColour::rgba ? 4 : 3;
    const Bytes drawn = photo_rows(c.width, c.height, pixel_bytes, c.cell_width, c.cell_height);
    const GivenRows rows(c.width, c.height, c.colour, drawn, static_cast<std::size_t>(c.cell_height));
    const Bytes one = encoded(rows, 1);
    EXPECT_EQ(decoded_rgba(one), as_rgba(drawn, c.width, c.height, pixel_bytes));
    const Bytes inflated = inflated_rows(one, drawn.size());
    ASSERT_EQ(inflated.size(), drawn.size());
    std::array<int, row_filter_count> used{};
    for (std::size_t y = 0; y < static_cast<std::size_t>(c.height); ++y) {
      const std::uint8_t filter = inflated[y * rows.row_bytes()];
      ASSERT_LT(filter, row_filter_count);
      ++used[filter];
    }
    EXPECT_EQ(used[0] < c.height, c.filtered);
    // Filtered, the photo's image data is shorter than its rows unfiltered deflated by zlib.
    if (c.filtered) {
      Bytes unfiltered(compressBound(static_cast<uLong>(drawn.size())));
      uLongf size = static_cast<uLongf>(unfiltered.size());
      ASSERT_EQ(compress2(unfiltered.data(), &size, drawn.data(), static_cast<uLong>(drawn.size()), 9), Z_OK);
      EXPECT_LT(image_data_bytes(one), size);
    }
    for (const int threads : {2, 3, 8}) EXPECT_EQ(encoded(rows, threads), one) << threads << " threads";
  }
}

// The rows undone by the test's own unfilter, filter bytes kept at 0.
Bytes unfiltered_rows(const Bytes& rows, std::size_t row_bytes, std::size_t pixel_bytes) {
  Bytes out;
  Bytes above(row_bytes - 1);
  for (std::size_t at = 0; at + row_bytes <= rows.size(); at += row_bytes) {
    const Bytes filtered(rows.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         rows.begin() + static_cast<std::ptrdiff_t>(at + row_bytes));
    above = unfilter(static_cast<RowFilter>(rows[at]), filtered, above, pixel_bytes);
    out.push_back(0);
    out.insert(out.end(), above.begin(), above.end());
  }
  return out;
}

// An animation's second frame (fdAT) is filtered on its own too, and unfilters to its pixels.
TEST(FilteredPng, EachFrameOfAnRgbAnimationIsFilteredAndUnfiltersToItsPixels) {
  const int width = 203;
  const int height = 96;
  const Bytes first = photo_rows(width, height, 3, 8, 16);
  const Bytes second = photo_rows(width, height, 3, 4, 8);
  const GivenRows shown(width, height, PngColour::rgb, first, 16);
  const GivenRows hidden(width, height, PngColour::rgb, second, 16);
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    MemorySink sink;
    ASSERT_EQ(said(encode_frames({&shown, &hidden}, blink_frame_delay, {}, threads, sink)), "");
    const Bytes frame0 = inflated_rows(sink.bytes, first.size());
    const Bytes frame1 = inflated_rows(sink.bytes, second.size(), true);
    ASSERT_EQ(frame0.size(), first.size());
    ASSERT_EQ(frame1.size(), second.size());
    EXPECT_NE(frame0[shown.row_bytes()], 0);  // the second row is not None
    EXPECT_NE(frame1[hidden.row_bytes()], 0);
    EXPECT_EQ(unfiltered_rows(frame0, shown.row_bytes(), 3), first);
    EXPECT_EQ(unfiltered_rows(frame1, hidden.row_bytes(), 3), second);
  }
}

// Glyphs in many colours, whose rows repeat rows further up, stay as drawn: their differences
// would repeat less than the rows.
TEST(FilteredPng, RgbGlyphArtStaysUnfiltered) {
  const int width = 640;
  const int height = 160;
  Bytes drawn;
  for (int y = 0; y < height; ++y) {
    drawn.push_back(0);
    for (int x = 0; x < width; ++x) {
      const int cell = (y / 16) * 80 + x / 8;
      // A glyph's pixel: a fixed pattern of the cell's code, in one of two colours of its own.
      const bool lit = (((cell * 37) >> ((y % 16) % 7)) ^ (x % 8)) & 1;
      const int colour = lit ? cell * 7 : cell * 13 + 500;
      drawn.insert(drawn.end(), {static_cast<std::uint8_t>(colour * 11), static_cast<std::uint8_t>(colour >> 2),
                                 static_cast<std::uint8_t>(colour * 5 + 3)});
    }
  }
  const GivenRows rows(width, height, PngColour::rgb, drawn, 16);
  const Bytes png = encoded(rows, 1);
  EXPECT_EQ(decoded_rgba(png), as_rgba(drawn, width, height, 3));
  const Bytes inflated = inflated_rows(png, drawn.size());
  ASSERT_EQ(inflated.size(), drawn.size());
  for (int y = 0; y < height; ++y) EXPECT_EQ(inflated[static_cast<std::size_t>(y) * rows.row_bytes()], 0) << "row " << y;
}

}  // namespace
}  // namespace glyph2png
