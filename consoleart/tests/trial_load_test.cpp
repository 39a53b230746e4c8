// Trial loads in a forked child: the console the loader left, and every way a load goes wrong.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "path_loader.hpp"
#include "read_art.hpp"
#include "test_files.hpp"
#include "trial_load.hpp"

namespace consoleart {
namespace {

using std::chrono::milliseconds;

// Short limits keep the failing cases quick; the budget is still far above what a load here needs.
constexpr LoadLimits quick{milliseconds{3000}, 1, std::size_t{64} << 20, std::size_t{1} << 20};

// Accepts every size, so that a test using it cannot end as too_large and shows the outcome it is
// about.
bool any_size(int, int) { return true; }

testing::PathLoadAction real_loader(Format loader) {
  return [loader](TCOD_Console& console, const char* path) { return testing::load_file(console, path, loader).loaded; };
}

LoadResult load_file(const tcod::ConsolePtr& current, const std::string& file, const LoadLimits& limits = quick) {
  return testing::trial_load_by_name(current, file, real_loader(format_for(file)), any_size, limits);
}

// Copies the tiles into a flat list that can be compared with ==. The shape is lost: 40 x 14 and
// 14 x 40 both give 560 tiles, so width and height have to be compared separately.
std::vector<TCOD_ConsoleTile> cells(const TCOD_Console& console) {
  return {console.begin(), console.end()};
}

TEST(TrialLoad, HandsBackEachSampleCellForCellAsADirectLoadGivesIt) {
  for (const char* name : {"boxes.asc", "boxes.apf", "charset.asc", "charset.apf", "colours.asc", "colours.apf"}) {
    SCOPED_TRACE(name);
    const std::string file = testing::example_path(name);
    tcod::ConsolePtr direct{TCOD_console_new(1, 1)};
    ASSERT_TRUE(testing::load_file(*direct, file.c_str(), format_for(file)));
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const LoadResult result = load_file(current, file);
    ASSERT_EQ(result.end, LoadEnd::loaded);
    ASSERT_NE(result.picture, nullptr);
    EXPECT_EQ(result.picture->w, direct->w);
    EXPECT_EQ(result.picture->h, direct->h);
    EXPECT_EQ(cells(*result.picture), cells(*direct));
    // The viewer's own console is not touched.
    EXPECT_EQ(current->w, 1);
    EXPECT_EQ(current->h, 1);
  }
}

TEST(TrialLoad, ALoaderThatGivesUpHandsBackTheConsoleItStartedFrom) {
  testing::TempDir dir;
  testing::write_bytes(dir.file("text.asc"), "not a picture\n");
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  // The starting console gets a picture of its own first. With a blank one, the comparison at the
  // end could not tell the console handed back from a fresh one.
  ASSERT_TRUE(TCOD_console_load_asc(current.get(), testing::example_path("charset.asc").c_str()));
  const LoadResult result = load_file(current, dir.file("text.asc"));
  ASSERT_EQ(result.end, LoadEnd::not_a_picture);
  // This ending still carries a picture, unlike an unreadable file or a crash, where the tests
  // expect null.
  ASSERT_NE(result.picture, nullptr);
  EXPECT_EQ(cells(*result.picture), cells(*current));
}

TEST(TrialLoad, AFileThatCannotBeReadGivesTheSystemsReasonForBothFormats) {
  testing::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("directory.asc").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("directory.apf").c_str(), 0700), 0);
  // A plain file used as a directory in a path makes the system answer ENOTDIR rather than ENOENT.
  testing::write_bytes(dir.file("plain"), "not a directory");
  struct Case {
    std::string file;
    int error_number;
  };
  const Case cases[] = {
      {dir.file("missing.asc"), ENOENT},       {dir.file("missing.apf"), ENOENT},
      {dir.file("directory.asc"), EISDIR},     {dir.file("directory.apf"), EISDIR},
      {dir.file("plain/picture.asc"), ENOTDIR}, {dir.file("plain/picture.apf"), ENOTDIR},
  };
  ::testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const LoadResult result = load_file(current, c.file);
    EXPECT_EQ(result.end, LoadEnd::unreadable);
    EXPECT_EQ(result.error_number, c.error_number);
    EXPECT_EQ(result.picture, nullptr);
  }
  // Reading the captured text also ends the capture. It must be empty: the reason travels in
  // error_number and nothing is printed on the way.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The file is waited for as cat waits for it: the clock starts once it is read, so a writer that
// starts later than the wall-clock limit still gets its picture shown.
TEST(TrialLoad, AFifoWrittenOnceIsReadOnceAndShownHoweverLateItsWriterStarts) {
  const LoadLimits short_wall{milliseconds{300}, 1, quick.extra_address_space_bytes, quick.largest_file_bytes};
  const std::string bytes = testing::read_bytes(testing::example_path("boxes.asc"));
  // The second delay is 600 ms against a limit of 300 ms, so it fails if the time spent waiting
  // for the writer is counted.
  for (const milliseconds delay : {milliseconds{0}, short_wall.wall_time * 2}) {
    SCOPED_TRACE(delay.count());
    testing::TempDir dir;
    const std::string fifo = dir.file("pipe.asc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      std::this_thread::sleep_for(delay);
      // Opening a FIFO for writing blocks until someone opens it for reading, so with no delay the
      // order of the two threads does not matter.
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      // write may take only part of the bytes, so the loop carries on from where the last call
      // stopped.
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
        if (wrote <= 0) break;
        at += static_cast<std::size_t>(wrote);
      }
      // Closing the only writing end gives the reader its end of file. The bytes are gone from the
      // FIFO once read, so a loader that opened it again would find no picture there.
      close(fd);
    });
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const LoadResult result = load_file(current, fifo, short_wall);
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole program.
    writer.join();
    ASSERT_EQ(result.end, LoadEnd::loaded) << reason(result, short_wall);
    EXPECT_EQ(result.picture->w, 40);
    EXPECT_EQ(result.picture->h, 14);
  }
}

// A caller that waits on something else meanwhile (a window) is asked, whenever that has news,
// whether to go on waiting for a FIFO whose writer holds it open and writes nothing, or late.
TEST(ReadInput, AWatchedWaitGoesOnUntilItsOwnerGivesUpOrTheBytesCome) {
  const std::string bytes = testing::read_bytes(testing::example_path("boxes.asc"));
  for (const bool give_up : {true, false}) {
    SCOPED_TRACE(give_up ? "the owner gives up" : "the bytes come");
    testing::TempDir dir;
    const std::string fifo = dir.file("pipe.asc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int news[2];
    ASSERT_EQ(pipe(news), 0);
    int asked = 0;
    int writer_fd = -1;
    std::thread writer([&] {
      // This returns only when read_input has the FIFO open for reading, so the news arrives while
      // the wait is under way, with a writer present and no bytes.
      writer_fd = open(fifo.c_str(), O_WRONLY);
      // The owner's descriptor has news; the FIFO has none yet.
      ASSERT_EQ(write(news[1], "x", 1), 1);
    });
    // The callback answers whether to go on waiting. It runs on the thread that called read_input,
    // not on the writer's.
    const InputWatch watch{news[0], [&] {
      char drained;
      // The byte has to be taken out, or the pipe would stay readable and count as news again.
      if (read(news[0], &drained, 1) == 1) ++asked;
      if (asked == 0) return true;
      if (give_up) return false;
      // The join makes writer_fd's value visible here, and joinable() also keeps a later call from
      // sending the picture twice.
      if (writer.joinable()) {
        writer.join();
        // Nothing reads the FIFO while this loop runs, so the picture has to fit in its buffer.
        // The cells of boxes.asc take 40 x 14 x 9 = 5040 bytes, well below the 64 KiB a pipe holds
        // by default on Linux.
        for (std::size_t at = 0; at < bytes.size();) {
          const ssize_t wrote = write(writer_fd, bytes.data() + at, bytes.size() - at);
          if (wrote <= 0) break;
          at += static_cast<std::size_t>(wrote);
        }
        close(writer_fd);
      }
      return true;
    }};
    const Input input = read_input(fifo, quick.largest_file_bytes, watch);
    if (writer.joinable()) writer.join();
    // When the owner gives up, the writing end is still open, which shows that the wait ended by
    // the answer and not by an end of file. In the other case the callback has closed it.
    if (give_up) close(writer_fd);
    close(news[0]);
    close(news[1]);
    EXPECT_GE(asked, 1);
    if (give_up) {
      EXPECT_EQ(input.end(), InputEnd::abandoned);
    } else {
      ASSERT_EQ(input.end(), InputEnd::read);
      EXPECT_EQ(input.size(), bytes.size());
    }
  }
}

TEST(TrialLoad, ASizeTheViewerRefusesEndsTheTrialWithoutItsCells) {
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  std::vector<std::pair<int, int>> asked;
  const LoadResult result = testing::trial_load_by_name(
      current, testing::example_path("boxes.apf"), real_loader(Format::apf),
      [&](int columns, int rows) {
        asked.emplace_back(columns, rows);
        return false;
      },
      quick);
  EXPECT_EQ(result.end, LoadEnd::too_large);
  EXPECT_EQ(result.width, 40);
  EXPECT_EQ(result.height, 14);
  EXPECT_EQ(result.picture, nullptr);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{40, 14}}));
}

// What a loader tries after the child is confined: each attempt's errno, or 0 when it worked.
TEST(TrialLoad, TheLoaderCanNeitherConnectNorExecNorMakeProcessesNorWriteFiles) {
  testing::TempDir dir;
  const std::string created = dir.file("created");
  const std::string existing = dir.file("existing");
  testing::write_bytes(existing, "left alone");
  // A descriptor the caller holds open, without close-on-exec, as a display connection is.
  const int held = open(existing.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const pid_t parent = getpid();
  struct Attempt {
    const char* what;
    std::function<int()> attempt;  // -1 with errno on failure
  };
  const std::vector<Attempt> attempts{
      {"a socket", [] { return socket(AF_INET, SOCK_STREAM, 0); }},
      {"a local socket", [] { return socket(AF_UNIX, SOCK_STREAM, 0); }},
      {"exec",
       [] {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return execv("/bin/true", argv);
       }},
      {"a process",
       [] {
         const pid_t child = fork();
         if (child == 0) _exit(0);
         return child < 0 ? -1 : 0;
       }},
      {"a thread", [] {
         try {
           std::thread([] {}).join();
           return 0;
         } catch (const std::system_error&) {
           errno = EPERM;
           return -1;
         }
       }},
      {"a new file", [&] { return open(created.c_str(), O_WRONLY | O_CREAT, 0600); }},
      {"writing a file", [&] { return open(existing.c_str(), O_WRONLY); }},
      {"emptying a file", [&] { return open(existing.c_str(), O_RDONLY | O_TRUNC); }},
      {"removing a file", [&] { return unlink(existing.c_str()); }},
      {"a signal to the caller", [=] { return kill(parent, 0); }},
      {"the caller's descriptor", [=] { return fcntl(held, F_GETFD); }},
  };
  tcod::ConsolePtr current{TCOD_console_new(static_cast<int>(attempts.size()), 1)};
  const LoadResult result = testing::trial_load_by_name(
      current, existing,
      [&](TCOD_Console& console, const char* path) {
        for (std::size_t i = 0; i < attempts.size(); ++i) {
          errno = 0;
          console.tiles[i].ch = attempts[i].attempt() < 0 ? errno : 0;
        }
        // Reading still works: the copy of the file, by name.
        const int copy = open(path, O_RDONLY);
        char byte = 0;
        const bool read_copy = copy >= 0 && read(copy, &byte, 1) == 1 && byte == 'l';
        if (copy >= 0) close(copy);
        return read_copy;
      },
      any_size, quick);
  close(held);
  ASSERT_EQ(result.end, LoadEnd::loaded);
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    SCOPED_TRACE(attempts[i].what);
    const int expected = std::string{attempts[i].what} == "the caller's descriptor" ? EBADF : EPERM;
    EXPECT_EQ(result.picture->tiles[i].ch, expected);
  }
  EXPECT_FALSE(std::ifstream(created).good());
  EXPECT_EQ(testing::read_bytes(existing), "left alone");
}

// Each way a load can go wrong, caught in the child and told apart.
TEST(TrialLoad, EveryWayALoadGoesWrongIsCaught) {
  testing::TempDir dir;
  testing::write_bytes(dir.file("picture.asc"), testing::read_bytes(testing::example_path("boxes.asc")));
  // 46 bytes that libtcod 1.18 loads as a 5000 x 5000 console, at about 300 MB and 2 s.
  testing::write_bytes(dir.file("forged.asc"),
                       std::string{"ASCII-Paint v0.3\n5000 5000\n#A\377\377\377\0\0\200\0\001B\377\377\377\0\0\200\0\001", 46});
  const LoadLimits short_wall{milliseconds{300}, 1, quick.extra_address_space_bytes, quick.largest_file_bytes};
  struct Case {
    const char* name;
    std::string file;
    testing::PathLoadAction load;
    LoadLimits limits;
    std::function<bool(const LoadResult&)> expected;
  };
  const std::string picture = dir.file("picture.asc");
  const Case cases[] = {
      {"a crash, with its signal", picture,
       [](TCOD_Console&, const char*) {
         std::raise(SIGSEGV);
         return true;
       },
       quick, [](const LoadResult& r) { return r.end == LoadEnd::crashed && r.signal == SIGSEGV; }},
      {"an exit from inside the loader", picture, [](TCOD_Console&, const char*) -> bool { _exit(3); }, quick,
       [](const LoadResult& r) { return r.end == LoadEnd::failed && r.exit_status == 3; }},
      {"a loader that spins", picture,
       [](TCOD_Console&, const char*) {
         for (volatile unsigned long spin = 0;; spin = spin + 1) {
         }
         return true;
       },
       quick, [](const LoadResult& r) { return r.end == LoadEnd::timed_out; }},
      {"a loader that closes every file and waits", picture,
       [](TCOD_Console&, const char*) {
         for (int fd = 0; fd < 1024; ++fd) close(fd);
         pause();
         return true;
       },
       short_wall, [](const LoadResult& r) { return r.end == LoadEnd::timed_out; }},
      {"a file without end", "/dev/zero", real_loader(Format::apf), quick,
       [](const LoadResult& r) { return r.end == LoadEnd::file_too_large; }},
      {"an empty file, before any loader", "/dev/null", [](TCOD_Console&, const char*) -> bool { std::abort(); }, quick,
       [](const LoadResult& r) { return r.end == LoadEnd::file_empty; }},
      {"a loader that prints, even into stdio's buffer", picture,
       [](TCOD_Console&, const char*) {
         std::printf("Error: the loader's chatter\nand more\n");
         return true;
       },
       quick,
       [](const LoadResult& r) { return r.end == LoadEnd::complained && r.complaint == "Error: the loader's chatter"; }},
      {"a load past the memory budget", picture,
       [](TCOD_Console&, const char*) {
         std::vector<char> hog(quick.extra_address_space_bytes * 2, 'x');
         return hog.back() == 'x';
       },
       quick,
       [](const LoadResult& r) {
#if defined(__SANITIZE_ADDRESS__)
         // AddressSanitizer's allocator reports the failure and exits instead of throwing.
         return r.end != LoadEnd::loaded;
#else
         return r.end == LoadEnd::out_of_memory;
#endif
       }},
      {"a forged 5000 x 5000 header", dir.file("forged.asc"), real_loader(Format::asc), quick,
       [](const LoadResult& r) { return r.end != LoadEnd::loaded && r.end != LoadEnd::not_a_picture; }},
  };
  ::testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    const LoadResult result = testing::trial_load_by_name(current, c.file, c.load, any_size, c.limits);
    EXPECT_TRUE(c.expected(result)) << "ended as " << static_cast<int>(result.end) << ": "
                                    << reason(result, c.limits);
    EXPECT_EQ(result.picture, nullptr);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// With no console before (null), every loader starts from one blank cell, white on black, whether
// the child made it with libtcod (a loader that needs libtcod) or in plain memory (none does); a
// loader that gives way leaves the next one that cell again, also after a loader of libtcod's
// resized the console.
TEST(TrialLoad, WithNoCurrentConsoleEachLoaderStartsFromOneBlankCell) {
  const std::string sample = testing::example_path("boxes.asc");
  // Read once and used for every case below, so each trial gets the same bytes without opening the
  // file again.
  const Input input = read_input(sample, quick.largest_file_bytes);
  ASSERT_EQ(input.end(), InputEnd::read);
  // Tells, as the cell's code, whether it found the blank cell; tag 1 then keeps it, any other
  // gives way.
  const auto looker = [](bool needs_libtcod, int tag) {
    return Loader{[tag](TCOD_Console& console, const LoadInput&) {
                    const TCOD_ConsoleTile blank{' ', {255, 255, 255, 255}, {0, 0, 0, 255}};
                    const bool found = console.w == 1 && console.h == 1 && console.tiles[0] == blank;
                    // The mark also changes the cell. If it were not undone before the next
                    // loader, that one would no longer find the blank cell and would write 'X'.
                    console.tiles[0].ch = found ? 'B' : 'X';
                    LoadReport report;
                    report.loaded = true;
                    // loaded stays true, and it is the reason that makes this loader give way to
                    // the next one.
                    if (tag != 1) report.reason = {Why::layer_count, "gives way"};
                    return report;
                  },
                  tag, needs_libtcod};
  };
  const Loader gives_way{[](TCOD_Console& console, const LoadInput& file) {
                           // The input is boxes.asc, so this really turns the 1 x 1 console into
                           // 40 x 14 before the loader gives way.
                           LoadReport report = load(console, file, Format::asc);
                           // Replaces the reason of a load that worked, so that the trial moves on
                           // although the console now holds a picture.
                           report.reason = {Why::layer_count, "gives way"};
                           return report;
                         },
                         9};
  struct Case {
    const char* label;
    std::vector<Loader> loaders;
  };
  const Case cases[] = {
      {"no loader needs libtcod", {looker(false, 1)}},
      {"the loader needs libtcod", {looker(true, 1)}},
      {"after one that marked the cell, in plain memory", {looker(false, 2), looker(false, 1)}},
      {"after one of libtcod's that resized the console", {gives_way, looker(true, 1)}},
      {"after one of libtcod's, one that needs none", {gives_way, looker(false, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The empty pointer is the point of the test: there is no console to copy, so the trial has to
    // make the first cell itself.
    const LoadResult result = trial_load(tcod::ConsolePtr{}, input, c.loaders, any_size, quick);
    ASSERT_EQ(result.end, LoadEnd::loaded) << reason(result, quick);
    // Tag 1 belongs to the last loader of each list, so the picture comes from it and not from one
    // that gave way.
    EXPECT_EQ(result.loader_tag, 1);
    ASSERT_NE(result.picture, nullptr);
    ASSERT_EQ(result.picture->w, 1);
    ASSERT_EQ(result.picture->h, 1);
    // 'B' means that the last loader found one blank cell. An 'X' would mean that a mark or other
    // leftover of an earlier loader had reached it.
    EXPECT_EQ(result.picture->tiles[0].ch, 'B');
  }
}

// A loader that prints without end while another may follow (its output is kept in a file of the
// child's) is stopped at the file-size limit: the writes past it fail, and memory stays bounded.
TEST(TrialLoad, ALoaderThatPrintsAGibibyteIsStoppedAtTheOutputLimit) {
  const std::string sample = testing::example_path("boxes.asc");
  const Input input = read_input(sample, quick.largest_file_bytes);
  ASSERT_EQ(input.end(), InputEnd::read);
  constexpr std::size_t gibibyte = std::size_t{1} << 30;
  constexpr std::size_t chunk_bytes = std::size_t{1} << 20;
  // What the first loader managed to print, which the second (in the same child) tells.
  static std::size_t printed = 0;
  const Loader printer{[](TCOD_Console&, const LoadInput&) {
                         static const std::string chunk(chunk_bytes, 'x');
                         for (std::size_t i = 0; i < gibibyte / chunk_bytes; ++i) {
                           const ssize_t wrote = write(STDOUT_FILENO, chunk.data(), chunk.size());
                           if (wrote > 0) printed += static_cast<std::size_t>(wrote);
                         }
                         return LoadReport{};
                       },
                       1, 0, false};
  const Loader teller{[](TCOD_Console&, const LoadInput&) {
                        LoadReport report;
                        report.reason = {Why::refused, std::to_string(printed)};
                        return report;
                      },
                      2, 0, false};
  const LoadResult result = trial_load(tcod::ConsolePtr{}, input, {printer, teller}, any_size, default_load_limits);
  ASSERT_EQ(result.end, LoadEnd::refused) << reason(result, default_load_limits);
  EXPECT_EQ(result.reason.text, std::to_string(largest_loader_output_bytes));
}

// A child that cannot be limited (here a processor-time limit of -1 s, whose soft limit would be
// past its hard one) runs no loader, and the trial says which step failed and why.
TEST(TrialLoad, AChildThatCannotBeLimitedRunsNoLoaderAndSaysWhichStepFailed) {
  const LoadLimits impossible{quick.wall_time, -1, quick.extra_address_space_bytes, quick.largest_file_bytes};
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  const LoadResult result = testing::trial_load_by_name(
      current, testing::example_path("boxes.asc"),
      [](TCOD_Console&, const char*) {
        std::printf("the loader ran\n");
        return true;
      },
      any_size, impossible);
  EXPECT_EQ(result.end, LoadEnd::not_started);
  EXPECT_EQ(result.complaint, std::string{"setting the processor-time limit: "} + std::strerror(EINVAL));
  EXPECT_EQ(reason(result, impossible), result.complaint);
  EXPECT_EQ(result.picture, nullptr);
}

// The children of a process, from each process's stat line: its parent's id follows its state.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const pid_t id = static_cast<pid_t>(std::atoi(entry->d_name));
    if (id <= 0) continue;
    std::ifstream stat_file("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat_file, line)) continue;
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream rest(line.substr(name_end + 1));
    char state = 0;
    pid_t parent_id = 0;
    if (rest >> state >> parent_id && parent_id == parent) children.push_back(id);
  }
  closedir(proc);
  return children;
}

// A line of /proc/<id>/status ("Seccomp", "State"): its value, empty when there is none.
std::string status_line(pid_t id, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(id) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      const std::size_t value = line.find_first_not_of(" \t", field.size() + 1);
      return value == std::string::npos ? std::string{} : line.substr(value);
    }
  }
  return {};
}

// A caller (a viewer) killed with SIGKILL while its trial load's child sleeps in a loader takes
// the child with it: the child, left to this process (which adopts what its children leave),
// is gone within a second. A child that only the limits would end sleeps on (pause uses no
// processor time, and the wall clock is the killed caller's).
TEST(TrialLoad, ACallerKilledWhileItsChildSleepsInALoaderLeavesNoChild) {
  constexpr milliseconds child_gone_within{1000};
  constexpr milliseconds child_asleep_within{10000};
  constexpr milliseconds look_every{5};
  // This process adopts its children's orphans for the test's length.
  struct Subreaper {
    int was = 0;
    Subreaper() {
      prctl(PR_GET_CHILD_SUBREAPER, &was);
      prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, was); }
  } subreaper;
  int is_subreaper = 0;
  ASSERT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &is_subreaper), 0);
  ASSERT_EQ(is_subreaper, 1);
  const std::string sample = testing::example_path("boxes.asc");
  const pid_t caller = fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    const Loader sleeper{[](TCOD_Console&, const LoadInput&) -> LoadReport {
                           for (;;) pause();
                         },
                         0, 0, false};
    const LoadLimits long_wall{milliseconds{60'000}, 1, quick.extra_address_space_bytes, quick.largest_file_bytes};
    (void)testing::trial_load_file(tcod::ConsolePtr{}, sample, {sleeper}, any_size, long_wall);
    _exit(0);
  }
  // The caller's child, once it is confined and asleep in the loader.
  pid_t loading = -1;
  for (auto waited = milliseconds{0}; loading < 0 && waited < child_asleep_within; waited += look_every) {
    for (const pid_t child : children_of(caller)) {
      if (status_line(child, "Seccomp") == "2" && status_line(child, "State").rfind("S", 0) == 0) loading = child;
    }
    if (loading < 0) std::this_thread::sleep_for(look_every);
  }
  ASSERT_EQ(kill(caller, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(caller, &status, 0), caller);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_GT(loading, 0) << "the trial load's child never slept in its loader";
  bool gone = false;
  for (auto waited = milliseconds{0}; !gone && waited <= child_gone_within; waited += look_every) {
    gone = waitpid(loading, &status, WNOHANG) == loading;
    if (!gone) std::this_thread::sleep_for(look_every);
  }
  EXPECT_TRUE(gone) << "the trial load's child outlived its killed caller by " << child_gone_within.count() << " ms";
  if (gone) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  } else {
    kill(loading, SIGKILL);
    waitpid(loading, &status, 0);
  }
}

}  // namespace
}  // namespace consoleart
