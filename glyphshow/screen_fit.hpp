// Fitting a picture's window into the part of the screen that windows may use.
#pragma once

namespace glyphshow {

struct PixelSize {
  int width;
  int height;
};

inline bool operator==(PixelSize a, PixelSize b) { return a.width == b.width && a.height == b.height; }

// The window for a picture whose natural size is natural (its cells at the font's size) within
// usable: the natural size when it fits, else the largest size of the same aspect that does, each
// side at least one pixel. An area with no size (nothing known about the screen) takes any window.
PixelSize fit_window(PixelSize natural, PixelSize usable);

}  // namespace glyphshow
