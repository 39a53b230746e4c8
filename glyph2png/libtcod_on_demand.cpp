// libtcod loaded into glyph2png the first time a tileset sheet needs it (consoleart's own parsers read every art format): the libtcod functions glyph2png and consoleart reference, each handing on to libtcod's own, and consoleart's hook that loads it before a trial load forks.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include <libtcod/console.h>
#include <libtcod/console_etc.h>
#include <libtcod/error.h>
#include <libtcod/tileset.h>

#include "libtcod_ready.hpp"

namespace {

// The shared object the linker would have recorded: the SONAME of the libtcod built against.
constexpr const char* libtcod_name = GLYPH2PNG_LIBTCOD_SONAME;

// libtcod's functions, found once; problem says why they are not there, empty when they are.
struct Libtcod {
  std::string problem;
  decltype(&::TCOD_console_new) console_new = nullptr;
  decltype(&::TCOD_console_delete) console_delete = nullptr;
  decltype(&::TCOD_console_load_asc) console_load_asc = nullptr;
  decltype(&::TCOD_console_load_apf) console_load_apf = nullptr;
  decltype(&::TCOD_tileset_load) tileset_load = nullptr;
  decltype(&::TCOD_tileset_delete) tileset_delete = nullptr;
  decltype(&::TCOD_get_error) get_error = nullptr;
  decltype(&::TCOD_clear_error) clear_error = nullptr;
};

Libtcod load_libtcod() {
  Libtcod libtcod;
  // Every reference is bound now, in the parent: a confined child maps no code.
  void* const handle = dlopen(libtcod_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    libtcod.problem = std::string{"libtcod ("} + libtcod_name + ") cannot be loaded: " + (why != nullptr ? why : "no reason given");
    return libtcod;
  }
  const auto find = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (function == nullptr && libtcod.problem.empty()) {
      libtcod.problem = std::string{"libtcod ("} + libtcod_name + ") has no " + name;
    }
  };
  find(libtcod.console_new, "TCOD_console_new");
  find(libtcod.console_delete, "TCOD_console_delete");
  find(libtcod.console_load_asc, "TCOD_console_load_asc");
  find(libtcod.console_load_apf, "TCOD_console_load_apf");
  find(libtcod.tileset_load, "TCOD_tileset_load");
  find(libtcod.tileset_delete, "TCOD_tileset_delete");
  find(libtcod.get_error, "TCOD_get_error");
  find(libtcod.clear_error, "TCOD_clear_error");
  // The library stays loaded to the end: the consoles and tilesets it made are freed by it.
  return libtcod;
}

const Libtcod& libtcod() {
  static const Libtcod loaded = load_libtcod();
  return loaded;
}

// The library, with every function there. A call that comes before prepare_for_libtcod and finds
// none cannot go on: it ends the process with the reason (in a trial load's child, its status).
const Libtcod& ready() {
  const Libtcod& loaded = libtcod();
  if (!loaded.problem.empty()) {
    std::fprintf(stderr, "glyph2png: %s\n", loaded.problem.c_str());
    _exit(1);
  }
  return loaded;
}

}  // namespace

namespace consoleart {

Status prepare_for_libtcod() {
  if (libtcod().problem.empty()) return {};
  return failure(Why::system, libtcod().problem);
}

}  // namespace consoleart

extern "C" {

TCOD_Console* TCOD_console_new(int w, int h) { return ready().console_new(w, h); }
void TCOD_console_delete(TCOD_Console* console) { ready().console_delete(console); }
bool TCOD_console_load_asc(TCOD_console_t con, const char* filename) { return ready().console_load_asc(con, filename); }
bool TCOD_console_load_apf(TCOD_console_t con, const char* filename) { return ready().console_load_apf(con, filename); }
TCOD_Tileset* TCOD_tileset_load(const char* filename, int columns, int rows, int n, const int* charmap) {
  return ready().tileset_load(filename, columns, rows, n, charmap);
}
void TCOD_tileset_delete(TCOD_Tileset* tileset) { ready().tileset_delete(tileset); }
const char* TCOD_get_error(void) { return ready().get_error(); }
void TCOD_clear_error(void) { ready().clear_error(); }

}  // extern "C"
