// The trial load's process control: the fork, the child's limits and confinement, and the wait.
#include "trial_load.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <libtcod.hpp>

#include "descriptor.hpp"
#include "descriptor_io.hpp"
#include "libtcod_ready.hpp"
#include "load_end.hpp"
#include "report.hpp"
#include "sandbox.hpp"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434  // the same number on every architecture
#endif

namespace consoleart {
namespace {

// Without a pidfd (kernels before 5.3), how often the parent looks whether a child that closed its
// pipes has ended.
constexpr int child_poll_milliseconds = 1;

// What the report pipe holds at once: the most an unprivileged process may ask for by default.
constexpr int report_pipe_bytes = 1 << 20;

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

Reason step_failed(const std::string& step) { return failure(Why::system, step + ": " + std::strerror(errno)); }

Result<Pipe> make_pipe(const char* what) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return step_failed(std::string{"making "} + what);
  Pipe made;
  made.read_end.reset(fds[0]);
  made.write_end.reset(fds[1]);
  return Result<Pipe>{std::move(made)};
}

// Virtual memory the process maps now, from /proc/self/statm (its first field, in pages).
Result<std::size_t> mapped_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return step_failed("opening /proc/self/statm");
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  if (!read) return failure(Why::system, "reading /proc/self/statm: no page count");
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

Status set_limit(int resource, const char* name, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  if (setrlimit(resource, &limit) != 0) return step_failed(std::string{"setting "} + name);
  return {};
}

// A console's size and cells, as plain memory: what the next loader starts from.
struct Cells {
  int width = 0;
  int height = 0;
  std::vector<TCOD_ConsoleTile> tiles;
};

Cells cells_of(const TCOD_Console& console) {
  return {console.w, console.h, std::vector<TCOD_ConsoleTile>(console.begin(), console.end())};
}

// Puts start's cells back into the console: in place when it has their size; otherwise (a loader
// of libtcod's resized it, so it is libtcod's and libtcod is loaded) a new console of libtcod's
// takes its place, and the old one's memory goes with that.
Status restore(TCOD_Console& console, const Cells& start) {
  if (console.w == start.width && console.h == start.height) {
    std::copy(start.tiles.begin(), start.tiles.end(), console.begin());
    return {};
  }
  tcod::ConsolePtr fresh{TCOD_console_new(start.width, start.height)};
  if (fresh == nullptr) return failure(Why::system, "no memory to give the next loader the console again");
  std::copy(start.tiles.begin(), start.tiles.end(), fresh->begin());
  std::swap(console, *fresh);
  return {};
}

bool any_needs_libtcod(const std::vector<Loader>& loaders) {
  return std::any_of(loaders.begin(), loaders.end(), [](const Loader& loader) { return loader.needs_libtcod; });
}

std::vector<int> tags_of(const std::vector<Loader>& loaders) {
  std::vector<int> tags;
  for (const Loader& loader : loaders) tags.push_back(loader.tag);
  return tags;
}

off_t printed_so_far(int capture) { return lseek(capture, 0, SEEK_END); }

// The confinement's filter and capability count, built once in the process that forks the children.
const Confinement& prepared_confinement() { return Confinement::prepared(); }

// What the child holds: the caller's copy of the file, the pipes to the parent.
struct ChildSetting {
  const tcod::ConsolePtr& current;
  const Input& input;
  const std::vector<Loader>& loaders;
  const LoadLimits& limits;
  const Confinement& confinement;
  pid_t parent;
  int report_fd;
  int stdout_fd;
};

// Whatever ends the caller ends the trial with it (a signal, a crash, a kill); then the child's
// standard output goes to the parent, which keeps its first line as the complaint, standard input
// and error to /dev/null, a fault ends it by its signal, and its limits are set.
// out_fd: where a failed step is told, the parent's view of the child's output.
Status limit_child(const ChildSetting& setting, int& out_fd) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return step_failed("asking for a signal at the caller's end");
  // The caller may have ended before the request took hold.
  if (getppid() != setting.parent) return failure(Why::system, "the caller ended before the child started");
  if (dup2(setting.stdout_fd, STDOUT_FILENO) < 0) return step_failed("handing standard output to the caller");
  close(setting.stdout_fd);
  out_fd = STDOUT_FILENO;
  // Nothing the caller holds open (a display connection, a library's in-memory file) goes along.
  close_all_but({setting.report_fd, setting.input.fd()});
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
  }
  // Not a handler SDL or a sanitizer installed.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU}) std::signal(fault, SIG_DFL);
  // A write past the file-size limit then fails with EFBIG, and the loader goes on.
  std::signal(SIGXFSZ, SIG_IGN);
  const Result<std::size_t> mapped = mapped_bytes();
  if (!mapped) return mapped.reason();
  const auto cpu = static_cast<rlim_t>(setting.limits.cpu_seconds);
  std::size_t extra = setting.limits.extra_address_space_bytes;
  for (const Loader& loader : setting.loaders) extra = std::max(extra, loader.address_space_bytes);
  const auto address_space = static_cast<rlim_t>(*mapped + extra);
  // Processor time past the soft limit raises SIGXCPU; the hard limit a second later kills.
  if (Status set = set_limit(RLIMIT_CPU, "the processor-time limit", cpu, cpu + 1); !set) return set;
  if (Status set = set_limit(RLIMIT_CORE, "the core-file limit", 0, 0); !set) return set;
  const auto largest_output = static_cast<rlim_t>(largest_loader_output_bytes);
  if (Status set = set_limit(RLIMIT_FSIZE, "the file-size limit", largest_output, largest_output); !set) return set;
  return set_limit(RLIMIT_AS, "the address-space limit", address_space, address_space);
}

// Runs the loader into outcome, catching an allocation that fails.
Status run_loader(const LoadAction& load, TCOD_Console& console, const LoadInput& input, LoadReport& outcome) {
  try {
    outcome = load(console, input);
    return {};
  } catch (const std::bad_alloc&) {
    return failure(Why::system, "no memory for the loader");
  }
}

// What the child makes before the loaders run and keeps to its end. It is never destroyed (the
// child ends with std::_Exit), so that nothing a loader left behind is freed after it.
struct ChildState {
  int out_fd = -1;  // the parent's view of the child's output, where a failed step is told
  const char* bytes = nullptr;  // the copy, mapped
  tcod::ConsolePtr made;  // the console the loaders start from when the caller has none
  TCOD_ConsoleTile blank_cell{' ', {255, 255, 255, 255}, {0, 0, 0, 255}};
  TCOD_Console blank{};
  TCOD_Console* console = nullptr;
  int capture = -1;      // with more than one loader: where each but the last prints
  int real_stdout = -1;  // and the parent's view of the output, kept for the last
  std::string copy_path;
  Cells start;
  LoadReport outcome;
};

// Everything before the first loader: the limits, the copy mapped, the console to load into, the
// output captured, and the confinement.
Status prepare_child(const ChildSetting& setting, ChildState& state) {
  state.out_fd = setting.stdout_fd;
  if (Status limited = limit_child(setting, state.out_fd); !limited) return limited;
  const int copy = setting.input.fd();
  void* const bytes = mmap(nullptr, setting.input.size(), PROT_READ, MAP_PRIVATE, copy, 0);
  if (bytes == MAP_FAILED) return step_failed("mapping the copy of the file");
  state.bytes = static_cast<const char*>(bytes);
  // The loaders load into the fork's copy of current, which is the child's own. With no current,
  // a blank cell: libtcod's console when a loader calls libtcod, else one in plain memory (a
  // child that loads no libtcod can make no console of libtcod's).
  state.console = setting.current.get();
  if (state.console == nullptr && any_needs_libtcod(setting.loaders)) {
    state.made.reset(TCOD_console_new(1, 1));
    if (state.made == nullptr) return failure(Why::system, "making a console of one cell");
    state.console = state.made.get();
  } else if (state.console == nullptr) {
    state.blank.w = 1;
    state.blank.h = 1;
    state.blank.elements = 1;
    state.blank.tiles = &state.blank_cell;
    state.console = &state.blank;
  }
  // Each loader but the last prints into a file of its own, since what it prints counts only if
  // it gives a picture, and then it must have printed nothing.
  if (setting.loaders.size() > 1) {
    state.capture = memfd_create("loader output", 0);
    if (state.capture < 0) return step_failed("making the loaders' output file");
    state.real_stdout = dup(STDOUT_FILENO);
    if (state.real_stdout < 0) return step_failed("keeping standard output");
    state.out_fd = state.real_stdout;
    if (dup2(state.capture, STDOUT_FILENO) < 0) return step_failed("capturing the loaders' output");
  }
  // libtcod's loaders open the copy by name: this process's descriptor for it.
  state.copy_path = "/proc/self/fd/" + std::to_string(copy);
  // From here on untrusted bytes are parsed: the child keeps only what it needs.
  return setting.confinement.confine({copy, setting.report_fd, state.capture, state.real_stdout});
}

// The loaders in turn over the copy, then the report: the child's exit status.
int run_loaders(const ChildSetting& setting, ChildState& state) {
  const std::vector<Loader>& loaders = setting.loaders;
  TCOD_Console& console = *state.console;
  if (loaders.size() > 1) {
    try {
      state.start = cells_of(console);
    } catch (const std::bad_alloc&) {
      return out_of_memory_status;
    }
  }
  const LoadInput file{{state.bytes, setting.input.size()}, state.copy_path.c_str()};
  const Loader* used = nullptr;
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    const bool last = i + 1 == loaders.size();
    if (i > 0 && !restore(console, state.start)) return out_of_memory_status;
    if (last && loaders.size() > 1) dup2(state.real_stdout, STDOUT_FILENO);
    const off_t printed_before = last ? 0 : printed_so_far(state.capture);
    used = &loaders[i];
    if (!run_loader(used->load, console, file, state.outcome)) return out_of_memory_status;
    // Bytes the loader left in stdio's buffer count as printed too.
    std::fflush(stdout);
    const bool gave_picture = state.outcome.loaded && !state.outcome.reason;
    if (last || (gave_picture && printed_so_far(state.capture) == printed_before)) break;
  }
  // A loader of our own leaves its console in memory of its own, in place of the one it was given.
  const TCOD_Console cells = state.outcome.plain != nullptr ? state.outcome.plain->view() : console;
  // A parent that refuses the size closes its end; the write then fails and the child just ends.
  (void)write_report(setting.report_fd, state.outcome, cells, used->tag);
  return 0;
}

// The child: prepared, then the loaders. A step that fails before them says why to the parent.
[[noreturn]] void run_child(const ChildSetting& setting) {
  ChildState state;
  int status = setup_failed_status;
  if (const Status prepared = prepare_child(setting, state); !prepared) {
    const std::string line = prepared.reason().text + "\n";
    (void)write_all(state.out_fd, line.data(), line.size());
  } else {
    status = run_loaders(setting, state);
  }
  // No exit handlers: they belong to the parent (its window, its sanitizer's leak check).
  std::_Exit(status);
}

// error_number: the system's, when a system call failed.
LoadResult not_started(const Reason& reason, int error_number = 0) {
  LoadResult result;
  result.end = LoadEnd::not_started;
  result.error_number = error_number;
  result.complaint = reason.text;
  return result;
}

}  // namespace

LoadResult trial_load(const tcod::ConsolePtr& current, const Input& input, const std::vector<Loader>& loaders,
                      const SizeCheck& accept, const LoadLimits& limits) {
  if (input.end() != InputEnd::read) return load_end(input);
  if (loaders.empty()) return not_started(failure(Why::refused, "no loader to try"));
  // The child can load no library: libtcod is loaded here, when a program loads it on demand.
  if (any_needs_libtcod(loaders)) {
    if (const Status ready = prepare_for_libtcod(); !ready) return not_started(ready.reason());
  }
  Result<Pipe> report = make_pipe("the report pipe");
  if (!report) return not_started(report.reason(), errno);
  Result<Pipe> output = make_pipe("the output pipe");
  if (!output) return not_started(output.reason(), errno);
  // Room in the report pipe for a console or a scene picture of the usual sizes, so that the child
  // writes it at once and ends, and the parent reads it in a few calls (a kernel that allows less
  // keeps its own size).
  fcntl(report->write_end.get(), F_SETPIPE_SZ, report_pipe_bytes);
  // Anything still buffered would be written a second time by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const Confinement& confinement = prepared_confinement();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    const int error_number = errno;
    return not_started(step_failed("forking the child"), error_number);
  }
  if (child == 0) {
    report->read_end.reset();
    output->read_end.reset();
    run_child({current, input, loaders, limits, confinement, parent, report->write_end.get(), output->write_end.get()});
  }
  const auto deadline = std::chrono::steady_clock::now() + limits.wall_time;
  report->write_end.reset();
  output->write_end.reset();
  Descriptor& report_end = report->read_end;
  Descriptor& output_end = output->read_end;
  // The kernel says when the child ends, through a pidfd polled with the pipes; without one the
  // parent looks every millisecond once the pipes are closed.
  Descriptor ended{static_cast<int>(syscall(SYS_pidfd_open, child, 0))};

  ReportReader reader(accept, !any_needs_libtcod(loaders), tags_of(loaders));
  std::string printed;
  ChildEnd end;
  bool reaped = false;
  while (report_end.ok() || output_end.ok() || !reaped) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      end.timed_out = true;
      break;
    }
    pollfd watched[3];
    nfds_t count = 0;
    if (report_end.ok()) watched[count++] = {report_end.get(), POLLIN, 0};
    if (output_end.ok()) watched[count++] = {output_end.get(), POLLIN, 0};
    if (ended.ok()) watched[count++] = {ended.get(), POLLIN, 0};
    const bool looking = !ended.ok() && count == 0;
    const int ready = poll(watched, count, looking ? child_poll_milliseconds : static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      end.timed_out = true;  // cannot watch the child any more: treat it as one that never ends
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == report_end.get()) {
        if (!reader.read_from(report_end.get())) report_end.reset();
      } else if (watched[i].fd == output_end.get()) {
        char buffer[4096];
        const ssize_t got = read_some(output_end.get(), buffer, sizeof buffer);
        if (got <= 0) {
          output_end.reset();
        } else if (printed.size() < longest_line_bytes) {
          printed.append(buffer, static_cast<std::size_t>(got));
        }
      } else {
        ended.reset();
      }
    }
    // A refused size, or a report refused, needs nothing more from the child.
    if (reader.size_refused() || !reader.sound()) break;
    if (!ended.ok() && !reaped) {
      const pid_t got = waitpid(child, &end.status, WNOHANG);
      reaped = got == child || (got < 0 && errno == ECHILD);
    }
  }
  if (!reaped) {
    kill(child, SIGKILL);
    while (waitpid(child, &end.status, 0) < 0 && errno == EINTR) {
    }
  }
  return load_end(end, reader, printed);
}

}  // namespace consoleart
