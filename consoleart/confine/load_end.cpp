// How a trial load ended, told apart from the child's wait status, its report and its output.
#include "load_end.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace consoleart {
namespace {

// The first line of what the loader printed, as plain text.
std::string first_line(std::string_view printed) {
  std::string line;
  for (const char c : printed) {
    if (c == '\n' || line.size() == longest_line_bytes) break;
    line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? "(no text)" : line;
}

}  // namespace

LoadResult load_end(const ChildEnd& child, ReportReader& reader, std::string_view printed) {
  LoadResult result;
  const ReportFields& report = reader.report();
  const int status = child.status;
  const bool clean_exit = !child.timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!reader.sound()) {
    result.end = LoadEnd::bad_report;
    result.complaint = reader.sound().reason().text;
  } else if (reader.no_cells() && clean_exit && printed.empty() && !report.reason) {
    result.end = LoadEnd::no_cells;
    result.width = report.width;
    result.height = report.height;
  } else if (reader.size_refused()) {
    result.end = LoadEnd::too_large;
    result.width = report.width;
    result.height = report.height;
  } else if (child.timed_out || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    result.end = LoadEnd::timed_out;
  } else if (WIFSIGNALED(status)) {
    result.end = LoadEnd::crashed;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status) {
    result.end = LoadEnd::out_of_memory;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == setup_failed_status && !reader.has_report()) {
    // The child could not be limited or confined, and said why.
    result.end = LoadEnd::not_started;
    result.complaint = printed.empty() ? "the trial load's child could not be set up" : first_line(printed);
  } else if (const Status whole = reader.whole(); clean_exit && !whole) {
    // A child that ended well but sent less than its report announced.
    result.end = LoadEnd::bad_report;
    result.complaint = whole.reason().text;
  } else if (!clean_exit || !reader.has_report()) {
    result.end = LoadEnd::failed;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (!printed.empty()) {
    result.end = LoadEnd::complained;
    result.complaint = first_line(printed);
  } else if (report.reason) {
    result.end = LoadEnd::refused;
    result.reason = report.reason;
  } else if (report.canvas) {
    if (reader.canvas_complete()) {
      result.end = LoadEnd::loaded;
      result.width = report.width;
      result.height = report.height;
      result.canvas = reader.take_canvas();
      result.cut = report.cut;
    } else {
      result.end = LoadEnd::failed;
    }
  } else if (!reader.complete()) {
    result.end = LoadEnd::failed;
  } else {
    result.end = report.loaded ? LoadEnd::loaded : LoadEnd::not_a_picture;
    result.width = report.width;
    result.height = report.height;
    result.cut = report.cut;
    result.picture = reader.take_picture();
    result.plain_picture = reader.take_plain_picture();
  }
  // Whatever the loader made of it, what the file's header says comes back too.
  if (reader.has_report()) {
    result.loader_tag = report.loader_tag;
    result.cells = report.cells;
  }
  return result;
}

LoadResult load_end(const Input& input) {
  LoadResult result;
  switch (input.end()) {
    case InputEnd::read: break;
    case InputEnd::unreadable:
      result.end = LoadEnd::unreadable;
      result.error_number = input.error_number();
      break;
    case InputEnd::empty: result.end = LoadEnd::file_empty; break;
    case InputEnd::too_large: result.end = LoadEnd::file_too_large; break;
    case InputEnd::abandoned:  // the caller, who gave up, knows why
      result.end = LoadEnd::unreadable;
      result.error_number = ECANCELED;
      break;
  }
  return result;
}

}  // namespace consoleart
