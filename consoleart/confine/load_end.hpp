// How a trial load ended: its LoadEnd, from the child's end, its report and what it printed.
#pragma once

#include <string_view>

#include "input.hpp"
#include "report.hpp"
#include "trial_load.hpp"

namespace consoleart {

// The child's exit statuses besides 0; anything the loader itself could make the child exit with
// lands in LoadEnd::failed.
inline constexpr int out_of_memory_status = 120;
inline constexpr int setup_failed_status = 121;

// How the child was seen to end: past the wall clock (it is then killed), or with its wait status.
struct ChildEnd {
  bool timed_out = false;
  int status = 0;
};

// The trial's result from how the child ended, the report the parent read from it and the first
// bytes it printed.
LoadResult load_end(const ChildEnd& child, ReportReader& reader, std::string_view printed);

// The result of a trial that ends before any loader, for an input that was not read.
LoadResult load_end(const Input& input);

}  // namespace consoleart
