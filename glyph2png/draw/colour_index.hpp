// The palette indices of a picture's colours: counted, packed, renumbered by use.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace glyph2png {

inline constexpr std::uint32_t transparent_key = 0x1000000;  // beside the 24-bit RGB keys
inline constexpr int largest_palette = 256;

// Up to 257 colours by their first appearance, looked up in a small open-addressed table. The
// PNG encoder numbers them again by use (UseOrder) before the rows are deflated.
class ColourIndex {
 public:
  ColourIndex() { table_.fill(empty); }
  // The colour's index, or -1 once the picture has more colours than a palette holds.
  int add(std::uint32_t key) {
    std::size_t at = (key * 2654435761u) >> (32 - table_bits);
    while (true) {
      if (table_[at] == empty) {
        if (keys.size() == largest_palette) return -1;
        table_[at] = key;
        index_[at] = static_cast<std::uint16_t>(keys.size());
        keys.push_back(key);
        return index_[at];
      }
      if (table_[at] == key) return index_[at];
      at = (at + 1) & (table_.size() - 1);
    }
  }
  // The index of a colour added before.
  int find(std::uint32_t key) const {
    std::size_t at = (key * 2654435761u) >> (32 - table_bits);
    while (table_[at] != key) {
      if (table_[at] == empty) return 0;
      at = (at + 1) & (table_.size() - 1);
    }
    return index_[at];
  }
  std::vector<std::uint32_t> keys;

 private:
  static constexpr int table_bits = 10;
  static constexpr std::uint32_t empty = 0xffffffffu;
  std::array<std::uint32_t, 1 << table_bits> table_;
  std::array<std::uint16_t, 1 << table_bits> index_;
};

// Each glyph-row byte as eight bytes, 0xff where the pixel is lit, in pixel order.
inline const std::array<std::uint64_t, 256>& lit_masks() {
  static const std::array<std::uint64_t, 256> masks = [] {
    std::array<std::uint64_t, 256> out{};
    for (int bits = 0; bits < 256; ++bits) {
      std::uint8_t bytes[8];
      for (int x = 0; x < 8; ++x) bytes[x] = (bits & (0x80 >> x)) ? 0xff : 0x00;
      std::memcpy(&out[bits], bytes, 8);
    }
    return out;
  }();
  return masks;
}

// Packs count indices, one byte each, into a PNG row at depth bits a pixel (1, 2, 4 or 8), each
// pixel scale times; the last byte padded with zero bits.
inline void pack_indices(const std::uint8_t* index, std::size_t count, int depth, int scale, std::uint8_t* out) {
  if (depth == 8 && scale == 1) {
    std::memcpy(out, index, count);
    return;
  }
  if (depth == 4 && scale == 1 && count % 2 == 0) {
    for (std::size_t p = 0; p < count; p += 2) *out++ = static_cast<std::uint8_t>(index[p] << 4 | index[p + 1]);
    return;
  }
  const int per_byte = 8 / depth;
  unsigned packed = 0;
  int filled = 0;
  for (std::size_t p = 0; p < count; ++p) {
    for (int repeat = 0; repeat < scale; ++repeat) {
      packed = packed << depth | index[p];
      if (++filled == per_byte) {
        *out++ = static_cast<std::uint8_t>(packed);
        packed = 0;
        filled = 0;
      }
    }
  }
  if (filled > 0) *out = static_cast<std::uint8_t>(packed << (depth * (per_byte - filled)));
}

// How often each index is used, and the numbering that puts the most used first: packed indices
// (1, 2, 4 or 8 bits a pixel, the first in the high bits) counted and renumbered a byte at a time.
class UseOrder {
 public:
  // depth bits a pixel, pixels a row of packed indices (the last byte padded with zero bits).
  UseOrder(int depth, std::size_t pixels) : depth_(depth), pixels_(pixels) {}

  // Counts the pixels of one row of packed indices.
  void count(const std::uint8_t* row) {
    const std::size_t whole = pixels_ * static_cast<std::size_t>(depth_) / 8;
    for (std::size_t i = 0; i < whole; ++i) ++byte_uses_[row[i]];
    // The pixels of a last byte that padding fills out, one by one.
    const int left = static_cast<int>(pixels_ * static_cast<std::size_t>(depth_) % 8 / static_cast<std::size_t>(depth_));
    for (int f = 0; f < left; ++f) ++uses_[field(row[whole], f)];
  }

  // The new index of each old one, most used first; indices used as often keep their order. With
  // keep_first, index 0 stays 0 (a transparent entry, so that the transparency chunk is one byte).
  std::array<std::uint8_t, largest_palette> numbering(int colours, bool keep_first) {
    for (int b = 0; b < 256; ++b) {
      for (int f = 0; f < 8 / depth_; ++f) uses_[field(static_cast<std::uint8_t>(b), f)] += byte_uses_[static_cast<std::size_t>(b)];
    }
    byte_uses_.fill(0);
    std::array<std::uint8_t, largest_palette> by_use{};
    for (int i = 0; i < largest_palette; ++i) by_use[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::stable_sort(by_use.begin() + (keep_first ? 1 : 0), by_use.begin() + std::max(colours, keep_first ? 1 : 0),
                     [this](std::uint8_t a, std::uint8_t b) { return uses_[a] > uses_[b]; });
    std::array<std::uint8_t, largest_palette> new_index{};
    for (int i = 0; i < largest_palette; ++i) new_index[by_use[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
    return new_index;
  }

  // A table that renumbers every pixel of a packed byte at once.
  std::array<std::uint8_t, 256> byte_table(const std::array<std::uint8_t, largest_palette>& new_index) const {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
      unsigned out = 0;
      for (int f = 0; f < 8 / depth_; ++f) out = out << depth_ | new_index[field(static_cast<std::uint8_t>(b), f)];
      table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(out);
    }
    return table;
  }

 private:
  // Pixel f of a packed byte, the first in the high bits.
  std::uint8_t field(std::uint8_t byte, int f) const {
    return static_cast<std::uint8_t>(byte >> (8 - depth_ * (f + 1)) & ((1u << depth_) - 1));
  }

  int depth_;
  std::size_t pixels_;
  std::array<std::uint64_t, 256> byte_uses_{};
  std::array<std::uint64_t, largest_palette> uses_{};
};

}  // namespace glyph2png
