// Fitting a picture's window into the usable screen, aspect kept.
#include "screen_fit.hpp"

#include <algorithm>
#include <cstdint>

namespace glyphshow {

PixelSize fit_window(PixelSize natural, PixelSize usable) {
  if (usable.width <= 0 || usable.height <= 0) return natural;
  if (natural.width <= usable.width && natural.height <= usable.height) return natural;
  // The binding side is the one whose ratio usable / natural is smaller; comparing the cross
  // products in 64 bits keeps it exact. The other side is rounded down, so the window never
  // leaves the area.
  const std::int64_t nw = natural.width;
  const std::int64_t nh = natural.height;
  const std::int64_t uw = usable.width;
  const std::int64_t uh = usable.height;
  PixelSize fitted{};
  if (uw * nh <= uh * nw) {
    fitted = {usable.width, static_cast<int>(nh * uw / nw)};
  } else {
    fitted = {static_cast<int>(nw * uh / nh), usable.height};
  }
  return {std::max(fitted.width, 1), std::max(fitted.height, 1)};
}

}  // namespace glyphshow
