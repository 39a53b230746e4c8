// Shared pieces of the frost tests: a reproducible random stream, the font, a real context.
#pragma once

#include <cstdlib>
#include <memory>

#include <SDL.h>
#include <gtest/gtest.h>

#include "frost_field.hpp"
#include "tcod_compat.hpp"

// Puts libtcod's default generator into a fixed state for the test's lifetime and gives the
// previous state back afterwards.
class FixedRandomStream {
 public:
  explicit FixedRandomStream(std::uint32_t seed) : previous_{TCODRandom::getInstance()->save()} { reset(seed); }
  ~FixedRandomStream() { TCODRandom::getInstance()->restore(previous_.get()); }
  FixedRandomStream(const FixedRandomStream&) = delete;
  FixedRandomStream& operator=(const FixedRandomStream&) = delete;

  static void reset(std::uint32_t seed) {
    TCODRandom fixed{seed, TCOD_RNG_CMWC};
    const std::unique_ptr<TCODRandom> state{fixed.save()};
    TCODRandom::getInstance()->restore(state.get());
  }

 private:
  std::unique_ptr<TCODRandom> previous_;
};

// For a test that draws on the console behind the field's back: the field's next render draws the
// whole image, as a field assigned a copy of itself has drawn nothing yet.
inline void forget_drawn_console(FrostField& field) { field = FrostField{field}; }

inline const char* font_path() { return FROST_FONT_PATH; }

// A real libtcod context of columns x rows cells with the project's font, under SDL's dummy
// video driver unless the environment names another.
struct TestContext {
  TestContext(int columns, int rows) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    tileset = tcod::load_tilesheet(font_path(), {32, 8}, tcod::CHARMAP_TCOD);
    TCOD_ContextParams params{};
    params.tcod_version = TCOD_COMPILEDVERSION;
    params.columns = columns;
    params.rows = rows;
    params.renderer_type = TCOD_RENDERER_SDL2;
    params.tileset = tileset.get();
    params.window_title = "frost tests";
    TCOD_Context* raw = nullptr;
    tcod::check_throw_error(TCOD_context_new(&params, &raw));
    context.reset(raw);
  }
  decltype(tcod::load_tilesheet(font_path(), {32, 8}, tcod::CHARMAP_TCOD)) tileset;
  tcod::ContextPtr context;
};
