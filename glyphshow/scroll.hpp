// Scrolling a picture taller than the screen: the rows its window holds, where the view stands.
#pragma once

#include <cstdint>

#include "display.hpp"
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

// Where the view stands in a picture drawn stretched (scene::Stretch), a console row to each of
// its pixel rows: rows cell rows of cell_height pixel rows, stretched_height of them drawn in all,
// view_rows of those in view. A notch moves it rows_per_wheel_notch cell rows, as ScrollView does:
// its top is the first drawn row of a cell row (the stretched height of the rows above it), except
// at the bottom, where it stops with the picture's last row at the view's last.
class StretchedScrollView {
 public:
  StretchedScrollView(int rows, int cell_height, consoleart::scene::Stretch stretch, int view_rows);
  // The first drawn row in view, within 0 .. drawn_rows() - view_rows().
  std::int64_t top() const;
  int view_rows() const { return view_rows_; }
  std::int64_t drawn_rows() const { return drawn_rows_; }
  // As ScrollView::scroll.
  bool scroll(int notches) { return cell_rows_.scroll(notches); }

 private:
  int cell_height_;
  consoleart::scene::Stretch stretch_;
  std::int64_t drawn_rows_;
  int view_rows_;
  // The cell row at the top: from 0 to the first whose drawn rows reach the bottom stop.
  ScrollView cell_rows_;
};

}  // namespace glyphshow
