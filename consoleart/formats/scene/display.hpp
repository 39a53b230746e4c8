// How a VGA screen showed a text picture: a legacy screen's taller pixels, and the blink's timing.
#pragma once

#include <cstdint>

#include "scene.hpp"

namespace consoleart::scene {

// The shape a picture is drawn in. automatic: legacy when SAUCE's AR bits say the picture was made
// for a legacy device, square otherwise (and without a record).
enum class AspectChoice : std::uint8_t { automatic, square, legacy };

// Whether a picture is drawn stretched as on its 4:3 screen.
inline bool legacy_aspect(const Canvas& canvas, AspectChoice choice) {
  if (choice != AspectChoice::automatic) return choice == AspectChoice::legacy;
  return canvas.sauce.aspect() == Aspect::legacy;
}

// A legacy screen's pixel rows drawn per source pixel row, as output_rows : source_rows. A text mode
// of 640 x 400 (8-pixel cells) or 720 x 400 (9-pixel cells) filled a 4:3 screen, so each pixel was
// 6/5 or 27/20 times as tall as wide.
struct Stretch {
  int output_rows = 1;
  int source_rows = 1;
};
inline constexpr Stretch square_pixels{1, 1};
inline constexpr Stretch legacy_stretch(int cell_width) { return cell_width == 9 ? Stretch{27, 20} : Stretch{6, 5}; }

// The stretched height of a picture source_height pixel rows tall: rounded up, so that the last
// source row is drawn.
inline constexpr std::int64_t stretched_height(std::int64_t source_height, Stretch stretch) {
  return (source_height * stretch.output_rows + stretch.source_rows - 1) / stretch.source_rows;
}

// The source pixel row that output row y of the stretched picture shows: whole rows repeat by a
// fixed pattern counted from the picture's top. With 6:5 the first row of every 5 is drawn twice;
// with 27:20, rows 0, 2, 5, 8, 11, 14 and 17 of every 20.
inline constexpr std::int64_t source_row(std::int64_t y, Stretch stretch) {
  return y * stretch.source_rows / stretch.output_rows;
}

// The VGA blinks a character every 32 vertical retraces, shown for 16 and hidden for 16: the
// attribute controller's blink state turns with its count of frames, "the current blink status of
// the VGA (every 32 frames)" (VOGONS, "VGA 256 color blinking", www.vogons.org/viewtopic.php?p=411178),
// enabled by bit 3 of the Attribute Mode Control register (index 10h). Its text modes 0-3 and 7
// (360 or 720 x 400) retrace at 70 Hz, 31.5 kHz a line (the standard VGA modes' table of a VGA
// board's manual, manualsdump.com/amp/en/manuals/291324/100). Each half of the blink lasts
// blink_phase_frames / vga_refresh_hz seconds: 16 / 70, about 229 ms.
inline constexpr int blink_phase_frames = 16;
inline constexpr int vga_refresh_hz = 70;
// The same, rounded to milliseconds, for a viewer's clock.
inline constexpr int blink_phase_ms = (blink_phase_frames * 1000 + vga_refresh_hz / 2) / vga_refresh_hz;

// Whether the picture has cells that blink: without iCE colours, a cell whose attribute asks for it.
inline bool has_blinking_cells(const Canvas& canvas) {
  if (canvas.ice) return false;
  for (const Cell& cell : canvas.cells) {
    if (cell.blink) return true;
  }
  return false;
}

}  // namespace consoleart::scene
