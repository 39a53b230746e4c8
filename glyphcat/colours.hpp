// The terminal's colour sets, and the nearest colour of a set to any RGB.
#pragma once

#include <array>
#include <cstdint>

#include "scene.hpp"

namespace glyphcat {

using Rgb = consoleart::scene::Rgb;

// The colours a terminal is written in: the 16 of SGR 30-37/90-97 and 40-47/100-107, xterm's 256
// (SGR 38;5 and 48;5), or any RGB (SGR 38;2 and 48;2).
enum class Depth : std::uint8_t { sixteen, two_fifty_six, direct };

// How far apart two colours look: the squared distance in sRGB with the red and blue weights
// moving with the pair's mean red (the "redmean" low-cost approximation of the eye's response).
// Plain integers, so a lookup costs no conversion to Lab, yet a green or a blue lands where the
// eye puts it much more often than by the unweighted distance; equal colours are 0 apart.
std::int64_t distance(Rgb a, Rgb b);

// The nearest of VGA's 16 colours, as its index in attribute order (0 black, 1 blue, ... 15 white);
// of equal distances, the lowest index.
int nearest_of_16(Rgb colour);

// The nearest of xterm's 256 colours (0-15 taken as VGA's, as consoleart reads SGR 38;5), as its
// index; of equal distances, the lowest index.
int nearest_of_256(Rgb colour);

// The RGB of one of the 256 (0-15 VGA's, in ANSI order).
Rgb colour_of_256(int index);

// SGR's number of a VGA colour (attribute order) among 30-37: black, red, green, yellow, blue,
// magenta, cyan, white.
inline constexpr std::array<int, 8> ansi_of_vga{0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace glyphcat
