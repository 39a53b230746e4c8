// Built into every program of a sanitized build: leaks that belong to libtcod, not to us.
//
// libtcod's SDL2 renderer keeps its glyph atlas, and with it a reference to the tileset, after
// its context is deleted; its frames carry no names deeper than these, so the library is named.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:TCOD_sdl2_atlas_new\n"
         "leak:libtcod.so\n";
}

// Keeps standard error as the program wrote it: tests read it.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
