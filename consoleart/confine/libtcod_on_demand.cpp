// libtcod loaded on demand: stand-ins for the libtcod functions used, and prepare_for_libtcod.

#include <string>

#include <libtcod/console.h>
#include <libtcod/console_etc.h>
#include <libtcod/error.h>
#include <libtcod/tileset.h>

#include "libtcod_ready.hpp"
#include "shared_library.hpp"

// libtcod is loaded the first time a tileset sheet needs it (consoleart's own parsers read every
// art format); each stand-in hands on to libtcod's own function, and prepare_for_libtcod, which
// consoleart calls before a trial load forks, loads it.

namespace {

// The shared object the linker would have recorded: the SONAME of the libtcod built against.
constexpr const char* libtcod_name = CONSOLEART_LIBTCOD_SONAME;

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
  consoleart::SharedLibrary library(libtcod_name, "libtcod");
  const auto find = [&](auto& function, const char* name) { library.find(function, name); };
  find(libtcod.console_new, "TCOD_console_new");
  find(libtcod.console_delete, "TCOD_console_delete");
  find(libtcod.console_load_asc, "TCOD_console_load_asc");
  find(libtcod.console_load_apf, "TCOD_console_load_apf");
  find(libtcod.tileset_load, "TCOD_tileset_load");
  find(libtcod.tileset_delete, "TCOD_tileset_delete");
  find(libtcod.get_error, "TCOD_get_error");
  find(libtcod.clear_error, "TCOD_clear_error");
  libtcod.problem = library.problem();
  return libtcod;
}

const Libtcod& libtcod() {
  static const Libtcod loaded = load_libtcod();
  return loaded;
}

// The library with every function there, or null. A call that finds none gets libtcod's own
// failure value from its stand-in (no console, no tileset, nothing loaded), which every caller
// checks as it would a failure of libtcod's; prepare_for_libtcod says why.
const Libtcod* ready() {
  const Libtcod& loaded = libtcod();
  return loaded.problem.empty() ? &loaded : nullptr;
}

}  // namespace

namespace consoleart {

Status prepare_for_libtcod() {
  if (libtcod().problem.empty()) return {};
  return failure(Why::system, libtcod().problem);
}

}  // namespace consoleart

extern "C" {

TCOD_Console* TCOD_console_new(int w, int h) {
  const Libtcod* const loaded = ready();
  return loaded != nullptr ? loaded->console_new(w, h) : nullptr;
}
// Only what TCOD_console_new made comes here, so with no library there is nothing to free.
void TCOD_console_delete(TCOD_Console* console) {
  if (const Libtcod* const loaded = ready()) loaded->console_delete(console);
}
bool TCOD_console_load_asc(TCOD_console_t con, const char* filename) {
  const Libtcod* const loaded = ready();
  return loaded != nullptr && loaded->console_load_asc(con, filename);
}
bool TCOD_console_load_apf(TCOD_console_t con, const char* filename) {
  const Libtcod* const loaded = ready();
  return loaded != nullptr && loaded->console_load_apf(con, filename);
}
TCOD_Tileset* TCOD_tileset_load(const char* filename, int columns, int rows, int n, const int* charmap) {
  const Libtcod* const loaded = ready();
  return loaded != nullptr ? loaded->tileset_load(filename, columns, rows, n, charmap) : nullptr;
}
void TCOD_tileset_delete(TCOD_Tileset* tileset) {
  if (const Libtcod* const loaded = ready()) loaded->tileset_delete(tileset);
}
// With no library, the error is why it is not there.
const char* TCOD_get_error(void) {
  const Libtcod* const loaded = ready();
  return loaded != nullptr ? loaded->get_error() : libtcod().problem.c_str();
}
void TCOD_clear_error(void) {
  if (const Libtcod* const loaded = ready()) loaded->clear_error();
}

}  // extern "C"
