// A trial load in a forked child, under time and memory limits, that the viewer must see end well before it loads a file itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

class TCODConsole;

namespace glyphshow {

struct ProbeLimits {
  std::chrono::milliseconds wall_time;    // catches loads that block (a FIFO, a stalled mount)
  int cpu_seconds;                        // catches loads that spin at the end of a file
  std::size_t extra_address_space_bytes;  // on top of what the process has mapped when it forks
};

// The largest picture a window can hold (2048 x 2048 cells of the built-in 8 x 8 font under SDL's
// 16384-pixel limit) loads on libtcod 1.18 in about 1.2 s of processor time and 48 MB as .asc, and
// in about 0.6 s and 78 MB at its peak as .apf; the limits stop a forged 5000 x 5000 .asc header
// (300 MB, 2.3 s on libtcod 1.18) before it is done.
inline constexpr ProbeLimits default_probe_limits{
    std::chrono::milliseconds{10'000}, 2, std::size_t{256} << 20};

enum class ProbeEnd {
  normal,           // the loader returned and printed nothing; the report below holds
  timed_out,        // past the wall-clock or processor-time limit
  crashed,          // ended by a signal
  out_of_memory,    // the load threw std::bad_alloc under the memory limit
  failed,           // exited with another status or without a report
  wrote_to_stdout,  // the loader printed on standard output
  not_started,      // no child could be made
};

struct ProbeResult {
  ProbeEnd end = ProbeEnd::not_started;
  int signal = 0;       // crashed: which signal
  int exit_status = 0;  // failed: the child's status
  bool loaded = false;  // normal: the loader's own result
  int width = 0;        // normal: the console's size after the load
  int height = 0;
};

using LoadAction = std::function<bool(TCODConsole&)>;

// Runs load on the child's copy of console, so the child starts from exactly the state that the
// real load will start from; console itself is left untouched.
ProbeResult probe_load(TCODConsole& console, const LoadAction& load, const ProbeLimits& limits);

// Why a probe that did not end normally is not trusted, as a phrase for a message.
std::string describe(const ProbeResult& probe, const ProbeLimits& limits);

}  // namespace glyphshow
