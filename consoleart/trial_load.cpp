// The trial load: fork, limit, read, confine, load, send the console back through a pipe; the parent watches the clock and the child's standard output.
#include "trial_load.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <libtcod.hpp>

#include "sandbox.hpp"

namespace consoleart {
namespace {

// Exit statuses of the child besides 0; anything the loader itself could make the child exit
// with lands in LoadEnd::failed.
constexpr int out_of_memory_status = 120;
constexpr int setup_failed_status = 121;

// How often the parent looks whether a child that closed its pipes has ended.
constexpr useconds_t child_poll_microseconds = 1000;

// A complaint is reported as one line of at most this many characters.
constexpr std::size_t longest_complaint = 200;

// What the child sends first; the cells follow only after a read that succeeded, and only when
// the parent, having seen the size, keeps reading.
struct Header {
  enum Stage : std::int32_t { read_failed, file_empty, file_too_large, load_returned };
  std::int32_t stage;
  std::int32_t error_number;  // read_failed
  std::int32_t loaded;        // load_returned: the loader's own result
  std::int32_t width;         // load_returned: the console as the loader left it
  std::int32_t height;
  std::int32_t loader_tag;    // load_returned: the tag of the loader that read it
  std::int32_t counted;       // load_returned: the two counts below are known
  std::int64_t announced;     // load_returned: cells the file's header announces
  std::int64_t present;       // load_returned: of those, cells the file holds
  std::int32_t header_width;  // load_returned: the size the file's header gives
  std::int32_t header_height;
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

bool write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies the whole file into an anonymous in-memory file, so that the loader reads the very bytes
// read here, from a seekable file that nobody else can change; a FIFO or a pipe is consumed once.
// Returns the copy's descriptor, or fills header with why there is none.
int read_whole_file(const std::string& file, std::size_t largest_bytes, Header& header) {
  const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const int copy = in < 0 ? -1 : memfd_create("picture", 0);
  if (copy < 0) {
    header = {Header::read_failed, errno, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (in >= 0) close(in);
    return -1;
  }
  char buffer[1 << 16];
  std::size_t total = 0;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      header = {Header::read_failed, errno, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      break;
    }
    if (got == 0 && total == 0) {
      header = {Header::file_empty, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      break;
    }
    if (got == 0) {
      close(in);
      lseek(copy, 0, SEEK_SET);
      return copy;
    }
    total += static_cast<std::size_t>(got);
    if (total > largest_bytes) {
      header = {Header::file_too_large, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      break;
    }
    if (!write_all(copy, buffer, static_cast<std::size_t>(got))) {
      header = {Header::read_failed, errno, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      break;
    }
  }
  close(in);
  close(copy);
  return -1;
}

struct ConsoleDeleter {
  void operator()(TCOD_Console* console) const { TCOD_console_delete(console); }
};

// A copy of console's size and cells, to start a second loader from.
std::unique_ptr<TCOD_Console, ConsoleDeleter> copy_of(const TCODConsole& console) {
  const TCOD_Console& from = *console.get_data();
  std::unique_ptr<TCOD_Console, ConsoleDeleter> copy{TCOD_console_new(from.w, from.h)};
  if (copy != nullptr) std::copy(from.begin(), from.end(), copy->begin());
  return copy;
}

bool printed_anything(int capture) { return lseek(capture, 0, SEEK_END) > 0; }

// Runs the loader, turning an allocation that fails into the child's out-of-memory status.
bool run_loader(const LoadAction& load, TCODConsole& console, const std::string& path) {
  try {
    return load(console, path.c_str());
  } catch (const std::bad_alloc&) {
    _exit(out_of_memory_status);
  }
}

// What the file's bytes announce and hold, for the loader that read it.
void count_into(Header& header, const Loader& loader, int copy) {
  if (!loader.count_cells) return;
  const off_t size = lseek(copy, 0, SEEK_END);
  if (size <= 0) return;
  void* bytes = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, copy, 0);
  if (bytes == MAP_FAILED) return;
  const CellCount count =
      loader.count_cells(std::string_view{static_cast<const char*>(bytes), static_cast<std::size_t>(size)});
  munmap(bytes, static_cast<std::size_t>(size));
  header.counted = count.known ? 1 : 0;
  header.announced = count.announced;
  header.present = count.present;
  header.header_width = count.width;
  header.header_height = count.height;
}

[[noreturn]] void run_child(TCODConsole& console, const std::string& file, const Loading& loading,
                            const LoadLimits& limits, pid_t parent, int report_fd, int stdout_fd) {
  // Whatever ends the viewer ends the trial with it: a signal, a crash, a kill.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(setup_failed_status);
  // Whatever the loader prints goes to the parent, which keeps its first line as the complaint;
  // standard error is the parent's, for its own one-line reports.
  if (dup2(stdout_fd, STDOUT_FILENO) < 0) _exit(setup_failed_status);
  close(stdout_fd);
  // Nothing the caller holds open (a display connection, a library's in-memory file) goes along.
  close_all_but({report_fd});
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  // A fault must end the child by its signal, not by a handler SDL or a sanitizer installed.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU}) std::signal(fault, SIG_DFL);
  std::size_t mapped = 0;
  if (!mapped_bytes(mapped)) _exit(setup_failed_status);
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  const auto address_space = static_cast<rlim_t>(mapped + limits.extra_address_space_bytes);
  // Processor time past the soft limit raises SIGXCPU; the hard limit a second later kills.
  if (!set_limit(RLIMIT_CPU, cpu, cpu + 1) || !set_limit(RLIMIT_CORE, 0, 0) ||
      !set_limit(RLIMIT_AS, address_space, address_space)) {
    _exit(setup_failed_status);
  }

  Header header{};
  const int copy = read_whole_file(file, limits.largest_file_bytes, header);
  if (copy < 0) {
    write_all(report_fd, &header, sizeof header);
    _exit(0);
  }
  // Standard input was read if the file named it; the loader gets none.
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
  }
  // The other loader, when the first bytes call for one; the first loader's output then goes to a
  // file of its own, since it counts only if that loader gives a picture, and then it is empty.
  std::string first_bytes(loading.first_bytes, '\0');
  const ssize_t got = pread(copy, first_bytes.data(), first_bytes.size(), 0);
  first_bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  Loader other = loading.instead ? loading.instead(first_bytes) : Loader{};
  std::unique_ptr<TCOD_Console, ConsoleDeleter> start;
  int capture = -1;
  int real_stdout = -1;
  if (other.load) {
    start = copy_of(console);
    capture = memfd_create("loader output", 0);
    real_stdout = dup(STDOUT_FILENO);
    if (start == nullptr || capture < 0 || real_stdout < 0 || dup2(capture, STDOUT_FILENO) < 0) {
      _exit(setup_failed_status);
    }
  }
  // From here on untrusted bytes are parsed: the child keeps only what it needs.
  if (!confine({copy, report_fd, capture, real_stdout})) _exit(setup_failed_status);

  // The loader opens the copy by name: this process's descriptor for it.
  const std::string copy_path = "/proc/self/fd/" + std::to_string(copy);
  bool loaded = run_loader(loading.first.load, console, copy_path);
  const Loader* used = &loading.first;
  if (other.load) {
    std::fflush(stdout);
    dup2(real_stdout, STDOUT_FILENO);
    if (!loaded || printed_anything(capture)) {
      std::swap(*console.get_data(), *start);
      loaded = run_loader(other.load, console, copy_path);
      used = &other;
    }
  }
  // Bytes the loader left in stdio's buffer count as printed too.
  std::fflush(stdout);
  const TCOD_Console& cells = *console.get_data();
  header = {Header::load_returned, 0, loaded ? 1 : 0, cells.w, cells.h, used->tag, 0, 0, 0, 0, 0};
  count_into(header, *used, copy);
  // A parent that refuses the size closes its end; the write then fails and the child just ends.
  if (write_all(report_fd, &header, sizeof header) && cells.w > 0 && cells.h > 0) {
    write_all(report_fd, cells.tiles, sizeof(TCOD_ConsoleTile) * static_cast<std::size_t>(cells.w) * cells.h);
  }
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

// Reads at most size bytes into `into`; the byte count, 0 at end of file, negative on an error.
ssize_t read_some(int fd, void* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// The report as it arrives: the header, then (once the size is accepted) the cells, straight into
// the console that will hold them.
class ReportReader {
 public:
  explicit ReportReader(const SizeCheck& accept) : accept_(accept) {}

  // Reads what is there; false once nothing more is wanted or can come.
  bool read_from(int fd) {
    char* into = nullptr;
    std::size_t wanted = 0;
    if (header_got_ < sizeof header_) {
      into = reinterpret_cast<char*>(&header_) + header_got_;
      wanted = sizeof header_ - header_got_;
    } else {
      into = reinterpret_cast<char*>(picture_->get_data()->tiles) + cells_got_;
      wanted = cells_size_ - cells_got_;
    }
    const ssize_t got = read_some(fd, into, wanted);
    if (got <= 0) return false;
    if (header_got_ < sizeof header_) {
      header_got_ += static_cast<std::size_t>(got);
      if (header_got_ == sizeof header_) return start_cells();
      return true;
    }
    cells_got_ += static_cast<std::size_t>(got);
    return cells_got_ < cells_size_;
  }

  bool has_header() const { return header_got_ == sizeof header_; }
  const Header& header() const { return header_; }
  bool refused() const { return refused_; }
  bool no_cells() const { return no_cells_; }
  bool complete() const { return picture_ != nullptr && cells_got_ == cells_size_; }
  std::unique_ptr<TCODConsole> take_picture() { return std::move(picture_); }

 private:
  bool start_cells() {
    if (header_.stage != Header::load_returned) return false;
    // A loader can leave a console of any size, negative ones included.
    if (header_.width < 1 || header_.height < 1) {
      no_cells_ = true;
      return false;
    }
    if (!accept_(header_.width, header_.height)) {
      refused_ = true;
      return false;
    }
    picture_ = std::make_unique<TCODConsole>(header_.width, header_.height);
    cells_size_ = sizeof(TCOD_ConsoleTile) * static_cast<std::size_t>(header_.width) * header_.height;
    return cells_size_ > 0;
  }

  const SizeCheck& accept_;
  Header header_{};
  std::size_t header_got_ = 0;
  std::unique_ptr<TCODConsole> picture_;
  std::size_t cells_size_ = 0;
  std::size_t cells_got_ = 0;
  bool refused_ = false;
  bool no_cells_ = false;
};

// The first line of what the loader printed, as plain text.
std::string first_line(const std::string& printed) {
  std::string line;
  for (const char c : printed) {
    if (c == '\n' || line.size() == longest_complaint) break;
    line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? "(no text)" : line;
}

LoadResult classify(bool timed_out, int status, ReportReader& report, const std::string& printed) {
  LoadResult result;
  const Header& header = report.header();
  if (report.no_cells() && !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0 && printed.empty()) {
    result.end = LoadEnd::no_cells;
    result.width = header.width;
    result.height = header.height;
  } else if (report.refused()) {
    result.end = LoadEnd::too_large;
    result.width = header.width;
    result.height = header.height;
  } else if (timed_out || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    result.end = LoadEnd::timed_out;
  } else if (WIFSIGNALED(status)) {
    result.end = LoadEnd::crashed;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status) {
    result.end = LoadEnd::out_of_memory;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !report.has_header()) {
    result.end = LoadEnd::failed;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (header.stage == Header::read_failed) {
    result.end = LoadEnd::unreadable;
    result.error_number = header.error_number;
  } else if (header.stage == Header::file_empty) {
    result.end = LoadEnd::file_empty;
  } else if (header.stage == Header::file_too_large) {
    result.end = LoadEnd::file_too_large;
  } else if (!printed.empty()) {
    result.end = LoadEnd::complained;
    result.complaint = first_line(printed);
  } else if (header.stage != Header::load_returned || !report.complete()) {
    result.end = LoadEnd::failed;
  } else {
    result.end = header.loaded != 0 ? LoadEnd::loaded : LoadEnd::not_a_picture;
    result.width = header.width;
    result.height = header.height;
    result.picture = report.take_picture();
  }
  // Whatever the loader made of it, what the file's header says comes back too.
  if (header.stage == Header::load_returned && report.has_header()) {
    result.loader_tag = header.loader_tag;
    result.cells = {header.counted != 0, header.announced, header.present, header.header_width, header.header_height};
  }
  return result;
}

}  // namespace

LoadResult trial_load(TCODConsole& current, const std::string& file, const LoadAction& load,
                      const SizeCheck& accept, const LoadLimits& limits) {
  return trial_load(current, file, Loading{{load, {}}, {}}, accept, limits);
}

LoadResult trial_load(TCODConsole& current, const std::string& file, const Loading& loading,
                      const SizeCheck& accept, const LoadLimits& limits) {
  Pipe report;
  Pipe output;
  LoadResult not_started;
  if (!report.ok() || !output.ok()) {
    not_started.error_number = errno;
    return not_started;
  }
  // Anything still buffered would be written a second time by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    not_started.error_number = errno;
    return not_started;
  }
  if (child == 0) {
    report.close_read();
    output.close_read();
    run_child(current, file, loading, limits, parent, report.write_end, output.write_end);
  }
  report.close_write();
  output.close_write();

  const auto deadline = std::chrono::steady_clock::now() + limits.wall_time;
  ReportReader reader(accept);
  std::string printed;
  bool timed_out = false;
  while (report.ok() || output.ok()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (report.ok()) watched[count++] = {report.read_end, POLLIN, 0};
    if (output.ok()) watched[count++] = {output.read_end, POLLIN, 0};
    const int ready = poll(watched, count, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      timed_out = true;  // cannot watch the child any more: treat it as one that never ends
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == report.read_end) {
        if (!reader.read_from(report.read_end)) report.close_read();
      } else {
        char buffer[4096];
        const ssize_t got = read_some(output.read_end, buffer, sizeof buffer);
        if (got <= 0) {
          output.close_read();
        } else if (printed.size() < longest_complaint) {
          printed.append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
    // A refused size needs nothing more from the child.
    if (reader.refused()) break;
  }
  // The pipes are closed: the child is ending, unless it closed them itself and went on; the
  // deadline holds for that too.
  int status = 0;
  while (!timed_out && !reader.refused()) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return classify(false, status, reader, printed);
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
  return classify(timed_out, status, reader, printed);
}

}  // namespace consoleart
