// Scrolling a picture taller than the screen: the rows its window holds, where the view stands.
#pragma once

#include "screen_fit.hpp"

namespace glyphshow {

// Rows a wheel notch moves the view.
inline constexpr int rows_per_wheel_notch = 3;

// How many of a picture's rows its window shows at once. The picture keeps its scale, but one
// wider than usable is shrunk (aspect kept) to the usable width, and its rows then take less
// height; as many rows as fit the usable height are shown, never more than the picture has nor
// more than largest_side_pixels holds at the cell's height, and at least one. An area with no size
// (nothing known about the screen) bounds the rows by largest_side_pixels alone.
int rows_in_view(int columns, int rows, PixelSize cell, PixelSize usable, int largest_side_pixels);

// Where the view stands in a picture: its top row, within 0 .. rows - view_rows.
class ScrollView {
 public:
  ScrollView(int rows, int view_rows);
  int top() const { return top_; }
  int view_rows() const { return view_rows_; }
  int rows() const { return rows_; }
  // Moves the view by wheel notches, positive away from the user (towards the picture's top), and
  // stops at the top and the bottom. Returns whether the top row changed.
  bool scroll(int notches);

 private:
  int rows_;
  int view_rows_;
  int top_ = 0;
};

}  // namespace glyphshow
