// The workers' machinery: forking them, their records on pipes, the parent taking them in order.
#include "workers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

#include "closer.hpp"
#include "descriptor_io.hpp"
#include "signals.hpp"

namespace glyph2png {

// A record: its index, whether it converted, its line count, then each line; and for a member
// converted, its entry's numbers and then its texts. Each text goes as its length and bytes.
namespace {

constexpr std::size_t entry_numbers = 7;
constexpr std::size_t entry_texts = 7;

void put_number(std::string& record, std::uint32_t number) {
  record.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void put_text(std::string& record, const std::string& text) {
  put_number(record, static_cast<std::uint32_t>(text.size()));
  record += text;
}

// Reads from bytes at at, moving at on; false when the bytes end first.
bool get_number(const std::string& bytes, std::size_t& at, std::uint32_t& number) {
  if (bytes.size() - at < sizeof number) return false;
  std::memcpy(&number, bytes.data() + at, sizeof number);
  at += sizeof number;
  return true;
}

bool get_text(const std::string& bytes, std::size_t& at, std::string& text) {
  std::uint32_t length = 0;
  if (!get_number(bytes, at, length) || bytes.size() - at < length) return false;
  text.assign(bytes, at, length);
  at += length;
  return true;
}

}  // namespace

std::string member_record(std::uint32_t index, const MemberDone& done) {
  std::string record;
  put_number(record, index);
  put_number(record, done.converted ? 1u : 0u);
  put_number(record, static_cast<std::uint32_t>(done.lines.size()));
  for (const std::string& line : done.lines) put_text(record, line);
  if (done.converted) {
    const GalleryEntry& entry = done.entry;
    for (const int number : {entry.columns, entry.rows, entry.picture_width, entry.picture_height,
                             entry.thumbnail_width, entry.thumbnail_height, entry.sauce ? 1 : 0}) {
      put_number(record, static_cast<std::uint32_t>(number));
    }
    for (const std::string* text : {&entry.picture, &entry.thumbnail, &entry.name, &entry.title, &entry.author,
                                    &entry.group, &entry.date}) {
      put_text(record, *text);
    }
  }
  return record;
}

void take_member_records(std::string& bytes, std::vector<std::optional<MemberDone>>& done) {
  for (;;) {
    std::size_t at = 0;
    std::uint32_t index = 0;
    std::uint32_t converted = 0;
    std::uint32_t lines = 0;
    if (!get_number(bytes, at, index) || !get_number(bytes, at, converted) || !get_number(bytes, at, lines)) return;
    MemberDone member;
    member.converted = converted != 0;
    for (std::uint32_t i = 0; i < lines; ++i) {
      std::string line;
      if (!get_text(bytes, at, line)) return;
      member.lines.push_back(std::move(line));
    }
    if (member.converted) {
      std::uint32_t numbers[entry_numbers] = {};
      for (std::uint32_t& number : numbers) {
        if (!get_number(bytes, at, number)) return;
      }
      GalleryEntry& entry = member.entry;
      int* const fields[] = {&entry.columns, &entry.rows, &entry.picture_width, &entry.picture_height,
                             &entry.thumbnail_width, &entry.thumbnail_height};
      for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = static_cast<int>(numbers[i]);
      entry.sauce = numbers[entry_numbers - 1] != 0;
      std::string* const texts[entry_texts] = {&entry.picture, &entry.thumbnail, &entry.name, &entry.title,
                                               &entry.author, &entry.group, &entry.date};
      for (std::string* text : texts) {
        if (!get_text(bytes, at, *text)) return;
      }
    }
    if (index < done.size()) done[index] = std::move(member);
    bytes.erase(0, at);
  }
}

namespace {

// This many pictures or more are converted by several processes at once, one a processor this
// process may run on and at most most_workers: a picture of the scene's usual sizes keeps about one
// processor busy (its deflate's threads help only a large one), so a worker a processor pays even
// on two (the art corpus in 122 ms against one process's 148), and past four more gain nothing
// (the corpus on fifteen: 44.3 ms with four, 43.6 with eight); fewer pictures are not worth a fork.
constexpr std::size_t pictures_worth_workers = 8;
constexpr unsigned most_workers = 4;

// The processors this process may run on (taskset's), not all the machine's.
unsigned processors_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// In a worker just forked: it ends when the parent does, by SIGTERM, which its handler (made this
// process's own here, and installed even where the parent's SIGTERM was ignored) takes as every
// ending signal: the worker's partial file is removed. The progress line is the parent's to clear.
void become_worker(pid_t parent) {
  signal(SIGTERM, SIG_DFL);
  handle_ending_signals();
  note_progress_line(-1);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that ended before the line above sent no signal.
  if (getppid() != parent) _exit(1);
}

}  // namespace

unsigned worker_count(std::size_t count) {
  if (count < pictures_worth_workers) return 1;
  return static_cast<unsigned>(
      std::min<std::size_t>({most_workers, processors_allowed(), count / 4}));
}

void convert_in_order(std::size_t count, const std::function<MemberDone(std::size_t)>& work,
                      const std::function<void(std::size_t, MemberDone&)>& finished,
                      const std::function<MemberDone(std::size_t)>& lost) {
  std::vector<std::optional<MemberDone>> done(count);
  std::size_t said = 0;  // conversions handed to finished, in order
  const auto say_done = [&] {
    while (said < count && done[said]) {
      MemberDone now = std::move(*done[said]);
      done[said].reset();
      ++said;
      finished(said - 1, now);
    }
  };
  const unsigned workers = worker_count(count);
  std::vector<int> from_workers;
  std::vector<pid_t> pids;
  if (workers > 1) {
    // Replaced files are let go of first: a worker inherits no closing in progress.
    let_go_of_replaced_files();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    for (unsigned w = 0; w < workers; ++w) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) break;
      const pid_t pid = fork();
      if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        break;
      }
      if (pid == 0) {
        // A worker ends without its exit handlers (the parent's).
        become_worker(parent);
        close(fds[0]);
        for (const int other : from_workers) close(other);
        for (std::size_t i = w; i < count; i += workers) {
          const std::string record = member_record(static_cast<std::uint32_t>(i), work(i));
          (void)consoleart::write_all(fds[1], record.data(), record.size());
        }
        // What a worker replaced is let go of by its exit: the thread that would close it is the
        // parent's, and not in the worker.
        _exit(0);
      }
      close(fds[1]);
      from_workers.push_back(fds[0]);
      pids.push_back(pid);
    }
  }
  if (from_workers.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      done[i] = work(i);
      say_done();
    }
    return;
  }
  std::vector<std::string> pending(from_workers.size());
  std::vector<bool> open(from_workers.size(), true);
  std::size_t still_open = from_workers.size();
  char buffer[1 << 14];
  while (still_open > 0) {
    std::vector<pollfd> watched;
    std::vector<std::size_t> which;
    for (std::size_t w = 0; w < from_workers.size(); ++w) {
      if (open[w]) {
        watched.push_back({from_workers[w], POLLIN, 0});
        which.push_back(w);
      }
    }
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t k = 0; k < watched.size(); ++k) {
      if (watched[k].revents == 0) continue;
      const std::size_t w = which[k];
      const ssize_t got = consoleart::read_some(from_workers[w], buffer, sizeof buffer);
      if (got <= 0) {
        open[w] = false;
        --still_open;
        continue;
      }
      pending[w].append(buffer, static_cast<std::size_t>(got));
      take_member_records(pending[w], done);
    }
    say_done();
  }
  for (const int fd : from_workers) close(fd);
  for (const pid_t pid : pids) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // A conversion no worker told of (a worker that died, or one never forked) was not done.
  for (std::size_t i = said; i < count; ++i) {
    if (!done[i]) done[i] = lost(i);
  }
  say_done();
}

}  // namespace glyph2png
