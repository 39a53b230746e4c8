// The trial load: fork, limit, load, report through a pipe; the parent watches the clock and the child's standard output.
#include "safe_load.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include <libtcod.hpp>

namespace glyphshow {
namespace {

// Exit statuses of the child besides 0; anything the loader itself could make the child exit
// with lands in ProbeEnd::failed.
constexpr int out_of_memory_status = 120;
constexpr int setup_failed_status = 121;

// How often the parent looks whether a child that closed its pipes has ended.
constexpr useconds_t child_poll_microseconds = 1000;

struct Report {
  int loaded;
  int width;
  int height;
};

// Virtual memory the process maps now, from /proc/self/statm (its first field, in pages).
bool mapped_bytes(std::size_t& bytes) {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return false;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  bytes = static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return read;
}

bool set_limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return setrlimit(resource, &limit) == 0;
}

void write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

[[noreturn]] void run_child(TCODConsole& console, const LoadAction& load, const ProbeLimits& limits,
                            int report_fd, int stdout_fd) {
  // Whatever the loader prints goes to the parent, which counts it; its complaints on standard
  // error are the parent's to summarise in one line.
  if (dup2(stdout_fd, STDOUT_FILENO) < 0) _exit(setup_failed_status);
  close(stdout_fd);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDERR_FILENO);
    close(null_fd);
  }
  // A fault must end the child by its signal, not by a handler SDL or a sanitizer installed.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU}) std::signal(fault, SIG_DFL);
  std::size_t mapped = 0;
  if (!mapped_bytes(mapped)) _exit(setup_failed_status);
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  // Processor time past the soft limit raises SIGXCPU; the hard limit a second later kills.
  if (!set_limit(RLIMIT_CPU, cpu, cpu + 1) || !set_limit(RLIMIT_CORE, 0, 0) ||
      !set_limit(RLIMIT_AS, mapped + limits.extra_address_space_bytes,
                 mapped + limits.extra_address_space_bytes)) {
    _exit(setup_failed_status);
  }

  Report report{};
  try {
    report.loaded = load(console) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    _exit(out_of_memory_status);
  }
  report.width = console.getWidth();
  report.height = console.getHeight();
  // Bytes the loader left in stdio's buffer count as printed too.
  std::fflush(stdout);
  write_all(report_fd, &report, sizeof report);
  // No exit handlers: they belong to the parent (its window, its sanitizer's leak check).
  _exit(0);
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read_end >= 0; }
  void close_read() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

// Reads what is there into `into`; the byte count, 0 at end of file, negative on an error.
ssize_t drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) into.append(buffer, static_cast<std::size_t>(got));
    return got;
  }
}

ProbeResult classify(bool timed_out, int status, const std::string& report_bytes, bool printed) {
  ProbeResult result;
  if (timed_out || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    result.end = ProbeEnd::timed_out;
  } else if (WIFSIGNALED(status)) {
    result.end = ProbeEnd::crashed;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status) {
    result.end = ProbeEnd::out_of_memory;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report_bytes.size() != sizeof(Report)) {
    result.end = ProbeEnd::failed;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (printed) {
    result.end = ProbeEnd::wrote_to_stdout;
  } else {
    Report report;
    std::memcpy(&report, report_bytes.data(), sizeof report);
    result.end = ProbeEnd::normal;
    result.loaded = report.loaded != 0;
    result.width = report.width;
    result.height = report.height;
  }
  return result;
}

}  // namespace

ProbeResult probe_load(TCODConsole& console, const LoadAction& load, const ProbeLimits& limits) {
  Pipe report;
  Pipe output;
  if (!report.ok() || !output.ok()) return {};
  // Anything still buffered would be written a second time by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    report.close_read();
    output.close_read();
    run_child(console, load, limits, report.write_end, output.write_end);
  }
  report.close_write();
  output.close_write();

  const auto deadline = std::chrono::steady_clock::now() + limits.wall_time;
  std::string report_bytes;
  std::string printed;
  bool printed_anything = false;
  bool report_open = true;
  bool output_open = true;
  bool timed_out = false;
  while (report_open || output_open) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (report_open) watched[count++] = {report.read_end, POLLIN, 0};
    if (output_open) watched[count++] = {output.read_end, POLLIN, 0};
    const int ready = poll(watched, count, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      timed_out = true;  // cannot watch the child any more: treat it as one that never ends
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == report.read_end) {
        report_open = drain(report.read_end, report_bytes) > 0;
      } else {
        const ssize_t got = drain(output.read_end, printed);
        printed_anything = printed_anything || got > 0;
        output_open = got > 0;
        printed.clear();  // only whether it printed matters
      }
    }
  }
  // Both pipes closed: the child is ending, unless it closed them itself and went on; the
  // deadline holds for that too.
  int status = 0;
  while (!timed_out) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return classify(false, status, report_bytes, printed_anything);
    if (ended < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    usleep(child_poll_microseconds);
  }
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return classify(timed_out, status, report_bytes, printed_anything);
}

std::string describe(const ProbeResult& probe, const ProbeLimits& limits) {
  switch (probe.end) {
    case ProbeEnd::normal:
      return "the trial load ended normally";
    case ProbeEnd::timed_out:
      return "the loader did not finish in time (" + std::to_string(limits.cpu_seconds) +
             " s of processor time, " + std::to_string(limits.wall_time.count() / 1000) + " s in all)";
    case ProbeEnd::crashed:
      return std::string{"the loader crashed ("} + strsignal(probe.signal) + ")";
    case ProbeEnd::out_of_memory:
      return "the loader needed more than " + std::to_string(limits.extra_address_space_bytes >> 20) +
             " MiB";
    case ProbeEnd::failed:
      return "the trial load ended with status " + std::to_string(probe.exit_status);
    case ProbeEnd::wrote_to_stdout:
      return "the loader wrote to standard output";
    case ProbeEnd::not_started:
      return "no trial load could be started";
  }
  return {};
}

}  // namespace glyphshow
