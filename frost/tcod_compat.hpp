// The few libtcod facilities that arrived in 1.23, with faithful equivalents for older libraries.
//
// From 1.23 on the library's own `tcod::Matrix`, `tcod::load_tilesheet`, `tcod::CHARMAP_TCOD`,
// `TCODImage` from a matrix and `TCODColor`'s conversion are used. Older libraries (Debian 12 has
// 1.18.1) get equivalents under the same names: 1.18's own `tcod::Matrix` stores the last index
// contiguously and its copies alias the source, so it is kept out and replaced.
#pragma once

#include <libtcod.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#define FROST_TCOD_MODERN (TCOD_COMPILEDVERSION >= TCOD_VERSIONNUM(1, 23, 0))

#if !FROST_TCOD_MODERN
#ifdef LIBTCOD_UTILITY_MATRIX_H_
#error "libtcod/utility/matrix.h was included before tcod_compat.hpp; its tcod::Matrix is unsound"
#endif
// Keeps the old, unsound matrix header out of every translation unit that includes this one.
#define LIBTCOD_UTILITY_MATRIX_H_

namespace tcod {

// A dense matrix indexed {x, y, ...} and shaped {width, height, ...}, the first index running
// fastest in storage; copies own their elements.
template <typename T, size_t Dimensions, typename Container = std::vector<T>>
class Matrix {
 public:
  using size_type = int;
  using shape_type = std::array<size_type, Dimensions>;
  using index_type = std::array<size_type, Dimensions>;
  using reference = typename Container::reference;
  using const_reference = typename Container::const_reference;

  Matrix() = default;
  explicit Matrix(const shape_type& shape) : shape_{shape}, data_(size_of(shape)) {}
  Matrix(const shape_type& shape, const T& fill_value) : shape_{shape}, data_(size_of(shape), fill_value) {}

  auto begin() noexcept { return data_.begin(); }
  auto begin() const noexcept { return data_.cbegin(); }
  auto end() noexcept { return data_.end(); }
  auto end() const noexcept { return data_.cend(); }

  reference operator[](const index_type& index) noexcept { return data_[offset_of(index)]; }
  const_reference operator[](const index_type& index) const noexcept { return data_[offset_of(index)]; }
  reference at(const index_type& index) { return data_.at(checked_offset_of(index)); }
  const_reference at(const index_type& index) const { return data_.at(checked_offset_of(index)); }

  const shape_type& get_shape() const noexcept { return shape_; }
  bool in_bounds(const index_type& index) const noexcept {
    for (size_t i = 0; i < Dimensions; ++i) {
      if (index[i] < 0 || index[i] >= shape_[i]) return false;
    }
    return true;
  }
  Container& get_container() noexcept { return data_; }
  const Container& get_container() const noexcept { return data_; }

 private:
  static size_t size_of(const shape_type& shape) {
    size_t size = 1;
    for (const auto extent : shape) {
      if (extent < 0) throw std::invalid_argument("Matrix shape can not be negative.");
      size *= static_cast<size_t>(extent);
    }
    return size;
  }
  size_t offset_of(const index_type& index) const noexcept {
    size_t offset = 0;
    size_t stride = 1;
    for (size_t i = 0; i < Dimensions; ++i) {
      offset += stride * static_cast<size_t>(index[i]);
      stride *= static_cast<size_t>(shape_[i]);
    }
    return offset;
  }
  size_t checked_offset_of(const index_type& index) const {
    if (!in_bounds(index)) {
      throw std::out_of_range("Out of bounds lookup " + as_string(index) + " on matrix of shape " + as_string(shape_) + ".");
    }
    return offset_of(index);
  }
  static std::string as_string(const index_type& values) {
    std::string text{"{"};
    for (size_t i = 0; i < Dimensions; ++i) text += (i ? ", " : "") + std::to_string(values[i]);
    return text + "}";
  }

  shape_type shape_{};
  Container data_{};
};

// The TCOD character layout as the standard array that newer libraries name.
inline const std::array<int, 256> CHARMAP_TCOD = [] {
  std::array<int, 256> charmap{};
  std::copy(std::begin(TCOD_CHARMAP_TCOD), std::end(TCOD_CHARMAP_TCOD), charmap.begin());
  return charmap;
}();

// Loads a sheet of columns_rows[0] x columns_rows[1] tiles; a missing file throws
// "File not found:\n" followed by its absolute path, a failed load libtcod's error text.
template <typename ArrayType>
inline auto load_tilesheet(
    const std::filesystem::path& path, const std::array<int, 2>& columns_rows, const ArrayType& charmap) -> TilesetPtr {
  if (!std::filesystem::exists(path)) {
    throw std::runtime_error(std::string("File not found:\n") + std::filesystem::absolute(path).string());
  }
  TilesetPtr tileset{TCOD_tileset_load(
      path.string().c_str(), columns_rows.at(0), columns_rows.at(1), static_cast<int>(charmap.size()), charmap.data())};
  if (!tileset) throw std::runtime_error(TCOD_get_error());
  return tileset;
}

}  // namespace tcod
#endif  // !FROST_TCOD_MODERN

namespace compat {

// TCODColor as the plain colour struct that images and matrices hold.
constexpr TCOD_ColorRGB to_rgb(const TCODColor& color) noexcept {
#if FROST_TCOD_MODERN
  return static_cast<TCOD_ColorRGB>(color);
#else
  return TCOD_ColorRGB{color.r, color.g, color.b};
#endif
}

// A TCODImage whose pixel (x, y) is element {x, y} of a colour matrix. Never copied: a copied
// TCODImage would free its pixels twice.
class MatrixImage : public TCODImage {
 public:
#if FROST_TCOD_MODERN
  explicit MatrixImage(const tcod::Matrix<TCOD_ColorRGB, 2>& pixels) : TCODImage(pixels) {}
#else
  explicit MatrixImage(const tcod::Matrix<TCOD_ColorRGB, 2>& pixels)
      : TCODImage(pixels.get_shape().at(0), pixels.get_shape().at(1)) {
    // The matrix's storage order is the image's own (row by row, x fastest), so one copy fills the
    // full-size pixels; the smaller mipmaps are rebuilt from it when they are next needed.
    TCOD_Image* image = get_data();
    std::copy(pixels.begin(), pixels.end(), image->mipmaps[0].buf);
    for (int i = 1; i < image->nb_mipmaps; ++i) image->mipmaps[i].dirty = true;
  }
#endif
  MatrixImage(const MatrixImage&) = delete;
  MatrixImage& operator=(const MatrixImage&) = delete;
};

// Whether this libtcod's 2 x 2 blit draws the two lower quadrant glyphs in each other's place:
// U+2597 for a block lit only at its lower left, U+2596 for its lower right.
bool blit_2x_swaps_lower_quadrants();

// TCOD_image_blit_2x, with every image pixel (x, y) drawn in its own quadrant of console cell
// (dx + (x - sx) / 2, dy + (y - sy) / 2) whatever this libtcod's choice of lower quadrant glyphs.
void image_blit_2x(const TCOD_Image* image, TCOD_Console* console, int dx, int dy, int sx, int sy, int w, int h);

}  // namespace compat
