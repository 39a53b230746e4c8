// What failed, as a code and one line, and the value-or-reason result every layer returns.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace consoleart {

// Why something gave no result: a code for programs. The values are stable: the trial load's child
// sends them to its parent.
enum class Why : std::int32_t {
  none = 0,
  // REXPaint's .xp files.
  header_cut = 1,        // the file ends inside the version and layer count
  layer_count = 2,       // fewer than 1 layer, or more than most_xp_layers
  layer_header_cut = 3,  // the file ends before the size of a layer it announces
  layers_differ = 4,     // two layers of different sizes
  no_cells = 5,          // a first layer of no cells (a side of 0 or less)
  damaged_stream = 6,    // the gzip stream holds data that does not inflate
  no_such_layer = 7,     // the one layer asked for is not in the file
  // Files our own .asc and .apf parsers refuse where libtcod's loaders would not survive them.
  no_cell_mark = 9,      // an .asc file with no '#' before its cells (libtcod looks for one for ever)
  no_layer = 10,         // an .apf file with no layer (libtcod crashes)
  chunk_cut = 11,        // an .apf file that ends inside a chunk's size or version (libtcod reads on past the end)
  layer_too_short = 12,  // an .apf layer of fewer bytes than its cells (libtcod reads memory it never filled)
  layer_version = 13,    // an .apf layer of version 0 (libtcod crashes)
  layer_too_large = 14,  // an .apf layer larger than the trial load lets a loader allocate (libtcod crashes)
  complained = 15,       // our .apf parser gives up with the line libtcod's loader prints
  // The art scene's formats.
  empty = 16,       // no bytes, or no cells in the art
  truncated = 17,   // the file ends inside its header, palette or font
  bad_header = 18,  // a header no picture has
  too_wide = 19,    // more columns than the limit
  too_large = 20,   // more cells than the limit
  row_limit = 21,   // (cut) glyphs below the last row the limit allows were dropped
  data_short = 22,  // (cut) the file ends before the picture its header announces
  // Everything else a program meets.
  system = 23,   // a system call failed (the line names it and says why)
  refused = 24,  // the user asked for something the program will not do (the line says why)
  output = 25,   // an output could not be written, or not kept whole
};

// The largest code: a reason read from outside is one of none..last_why.
inline constexpr Why last_why = Why::output;

// What failed: its code, and one line for a user (no trailing full stop; empty for Why::none).
struct Reason {
  Why why = Why::none;
  std::string text;
  explicit operator bool() const { return why != Why::none; }
};

// A value, or the reason there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Reason reason) : state_(std::move(reason)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !ok().
  const Reason& reason() const { return std::get<1>(state_); }

 private:
  std::variant<T, Reason> state_;
};

// Done, or the reason it was not.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Reason reason) : reason_(std::move(reason)) {}

  bool ok() const { return !reason_; }
  explicit operator bool() const { return ok(); }
  const Reason& reason() const { return reason_; }

 private:
  Reason reason_;
};

using Status = Result<void>;

inline Reason failure(Why why, std::string text) { return Reason{why, std::move(text)}; }

}  // namespace consoleart
