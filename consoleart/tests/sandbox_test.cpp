// The confinement seen from a confined child: calls refused, no file opened, no capability left.
#include <fcntl.h>
#include <linux/bpf.h>
#include <linux/io_uring.h>
#include <linux/perf_event.h>
#include <linux/capability.h>
#include <linux/keyctl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "art_format.hpp"
#include "sandbox.hpp"
#include "test_files.hpp"

namespace consoleart {
namespace {

// What a confined child sends back: 64-bit numbers, written one by one as they come.
class Report {
 public:
  explicit Report(int fd) : fd_(fd) {}
  // A number is 8 bytes in the machine's own byte order, which the parent copies straight back. A
  // failed or short write ends the child with status 3, as there is no other way left to tell the
  // parent. _exit is used here because the forked child must not run the test program's exit
  // handlers or flush its copied buffers.
  void send(std::int64_t value) const {
    if (write(fd_, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) _exit(3);
  }
  // Sends the size as an ordinary number first, then the raw bytes with no padding. A size of 0
  // therefore still puts one word in the pipe, so an empty block can be told from one never sent.
  void send_bytes(const void* bytes, std::size_t size) const {
    send(static_cast<std::int64_t>(size));
    if (write(fd_, bytes, size) != static_cast<ssize_t>(size)) _exit(3);
  }

 private:
  int fd_;
};

// What the parent knows once the child is gone. The status is the raw one from waitpid, so 0 means
// a normal exit with code 0, and how_it_ended puts any other into words.
struct ChildEnd {
  int status = 0;
  std::vector<std::int64_t> values;  // byte strings come as their size, then 8-byte words holding them
  std::string bytes;                 // every byte the child sent, as it came
};

// Forks; the child runs prepare, confines itself keeping `keep`, what prepare opened and the report
// pipe (with the Confinement the parent made, when it gives one, else one of its own), runs work
// and ends with status 0.
ChildEnd in_confined_child(const std::vector<int>& keep, const std::function<void(const Report&)>& work,
                           const std::function<std::vector<int>()>& prepare = {},
                           const Confinement* prepared = nullptr) {
  // report[0] is the reading end, kept by the parent; report[1] is the writing end, kept by the
  // child.
  int report[2];
  if (pipe(report) != 0) ADD_FAILURE() << "no pipe: " << std::strerror(errno);
  // From here the child works on its own copy of memory: lambdas that capture by reference change
  // the child's variables only, and the pipe is the way its results get back.
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    // Runs before confinement, so it can open what would be refused afterwards. What it returns is
    // added to the kept descriptors.
    std::vector<int> kept = prepare ? prepare() : std::vector<int>{};
    kept.insert(kept.end(), keep.begin(), keep.end());
    // The writing end must be among the kept descriptors, as every result travels through it.
    kept.push_back(report[1]);
    // Both branches confine with the same list; they differ in whether the Confinement was built
    // before the fork or is built here in the child.
    const Status confined = prepared != nullptr ? prepared->confine(kept) : Confinement{}.confine(kept);
    if (!confined) {
      std::fprintf(stderr, "%s\n", confined.reason().text.c_str());
      // Status 2 is set aside for this case: how_it_ended reads it as "confine() failed", apart
      // from the 3 of a failed report.
      _exit(2);
    }
    work(Report{report[1]});
    // The child must not return from here, or it would carry on running the tests as a second copy
    // of the test program.
    _exit(0);
  }
  // The parent has to drop its copy of the writing end before reading: while any copy is open,
  // read never reports the end and the loop below would wait forever.
  close(report[1]);
  ChildEnd end;
  char buffer[4096];
  // The pipe is drained to its end before waitpid. The other way round, a child with more to send
  // than the pipe holds would block in write while the parent waited for it to exit.
  for (;;) {
    const ssize_t got = read(report[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    end.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(report[0]);
  // Waits again when a signal interrupts the call; without the child's status the callers could
  // not tell a clean end from a killed child.
  while (waitpid(child, &end.status, 0) < 0 && errno == EINTR) {
  }
  // Cuts the bytes into whole 8-byte words and leaves out a shorter tail. For example, a size word
  // followed by 20 bytes of text makes 28 bytes and so 3 values; the last 4 bytes are found in
  // `bytes` alone. memcpy is used because the string gives no promise of alignment for a 64-bit
  // number.
  for (std::size_t at = 0; at + sizeof(std::int64_t) <= end.bytes.size(); at += sizeof(std::int64_t)) {
    std::int64_t value = 0;
    std::memcpy(&value, end.bytes.data() + at, sizeof value);
    end.values.push_back(value);
  }
  return end;
}

// Turns a waitpid status into words for failure messages. A signal is looked at first, because the
// exit code means something only after a normal exit; a status that is neither gives -1.
std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return "confine() failed";
  return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// A call that makes a process: the new one, which sees 0, ends at once.
long new_process_ends(long result) {
  // Both processes return from a successful call. The new one has to leave here, or it would go
  // through the rest of the list too and mix its own results into the same pipe. The caller gets a
  // positive id, which is then reported as 0, a call that got through.
  if (result == 0) _exit(0);
  return result;
}

// A descriptor made in memory and filled with bytes, as the trial load makes its copy of a file.
int memfd_holding(const std::string& bytes) {
  const int fd = memfd_create("sandbox test", 0);
  // -1 stands for both a failed creation and an incomplete write, so callers need only check for a
  // descriptor of 0 or more.
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
  // Writing left the offset at the end; without going back, a read through this descriptor would
  // find nothing.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// "self" is resolved by whichever process opens the path. Fork keeps descriptor numbers, so a path
// made in the parent, such as /proc/self/fd/7 for 7, names the child's own copy of the descriptor
// when the child opens it.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// One child makes all the calls in order and sends one number for each: errno, or 0 when the call
// succeeded. The parent matches numbers to calls by position, so a call must send exactly one
// number. Some of the call numbers, such as those of creat, fork and lstat, exist on x86-64 but
// not on every architecture.
TEST(Confinement, EveryCallOutsideTheAllowListIsRefusedWithEperm) {
  testing::TempDir dir;
  const std::string existing = dir.file("existing");
  const std::string other = dir.file("other");
  testing::write_bytes(existing, "left alone");
  // Descriptors held from before, as the copy of the file is.
  const int held = open(existing.c_str(), O_RDONLY | O_CLOEXEC);
  // Lets the list try a listing and a lookup by name through a folder that is already open, where
  // holding the descriptor should not help.
  const int held_dir = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_GE(held_dir, 0);
  // Taken before the fork; getpid() inside the calls would give the child's id.
  const pid_t parent = getpid();
  // Setting the priority the parent already has changes nothing if that call gets through.
  const int parent_priority = getpriority(PRIO_PROCESS, static_cast<id_t>(parent));
  const char* const path = existing.c_str();
  // Arguments that do no harm should a call get through: the test then fails on its errno.
  struct Call {
    // Names the call in failure messages, also when the child ends before reporting it.
    const char* what;
    // Returns what syscall() returns: below 0 on failure, with the reason in errno.
    std::function<long()> make;
  };
  // Each entry goes through syscall() with its own number, since a library function may use a
  // different call than its name says: glibc's fork, for one, is made with clone. To add a call,
  // give it arguments whose success would be harmless and that would not change how later entries
  // behave.
  const std::vector<Call> calls{
      {"io_uring_setup",
       [] {
         io_uring_params params{};
         return syscall(SYS_io_uring_setup, 1, &params);
       }},
      {"openat for writing", [=] { return syscall(SYS_openat, AT_FDCWD, path, O_WRONLY); }},
      {"openat for reading and writing", [=] { return syscall(SYS_openat, AT_FDCWD, path, O_RDWR); }},
      {"openat creating", [&] { return syscall(SYS_openat, AT_FDCWD, other.c_str(), O_RDONLY | O_CREAT, 0600); }},
      {"openat truncating", [=] { return syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_TRUNC); }},
      {"openat appending", [=] { return syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_APPEND); }},
      {"openat a nameless file", [&] { return syscall(SYS_openat, AT_FDCWD, dir.path().c_str(), O_RDWR | O_TMPFILE, 0600); }},
      {"openat a bare path", [=] { return syscall(SYS_openat, AT_FDCWD, path, O_PATH); }},
      {"openat a directory", [&] { return syscall(SYS_openat, AT_FDCWD, dir.path().c_str(), O_RDONLY | O_DIRECTORY); }},
      {"openat2",
       [=] {
         // The three words are the flags, mode and resolve fields of struct open_how, 24 bytes in
         // all, which is the size passed along.
         std::uint64_t how[3] = {O_RDONLY, 0, 0};
         return syscall(SYS_openat2, AT_FDCWD, path, how, sizeof how);
       }},
      {"creat", [&] { return syscall(SYS_creat, other.c_str(), 0600); }},
      {"stat of a path",
       [=] {
         struct stat status {};
         return syscall(SYS_newfstatat, AT_FDCWD, path, &status, 0);
       }},
      {"stat of a name in a held folder",
       [=] {
         // The name is relative to held_dir, so this is a path lookup although it starts from a
         // descriptor the child may keep.
         struct stat status {};
         return syscall(SYS_newfstatat, held_dir, "existing", &status, 0);
       }},
      {"stat of a path, asking for an empty one",
       [=] {
         // AT_EMPTY_PATH permits an empty path but does not require one: with a name given, the
         // kernel still looks that name up. The flag by itself must not be enough to let the call
         // pass.
         struct stat status {};
         return syscall(SYS_newfstatat, AT_FDCWD, path, &status, AT_EMPTY_PATH);
       }},
      {"statx of a path",
       [=] {
         struct statx status {};
         return syscall(SYS_statx, AT_FDCWD, path, 0, STATX_SIZE, &status);
       }},
      {"lstat of a path",
       [=] {
         struct stat status {};
         return syscall(SYS_lstat, path, &status);
       }},
      {"memfd_create", [] { return syscall(SYS_memfd_create, "more", 0); }},
      {"listing a held directory",
       [=] {
         char entries[1024];
         return syscall(SYS_getdents64, held_dir, entries, sizeof entries);
       }},
      {"socket", [] { return syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0); }},
      {"socketpair",
       [] {
         int pair[2];
         return syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, pair);
       }},
      {"connect",
       [] {
         // Descriptor 0 need not be a socket. Unfiltered, the call would then fail with another
         // errno such as ENOTSOCK, so it is EPERM that shows the refusal.
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         return syscall(SYS_connect, 0, &address, sizeof address);
       }},
      {"bind",
       [] {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         return syscall(SYS_bind, 0, &address, sizeof address);
       }},
      {"execve",
       [] {
         // If this ran, the child would become /bin/true and still exit with 0; it is the number
         // of values received that would give it away.
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return syscall(SYS_execve, "/bin/true", argv, environ);
       }},
      {"fork", [] { return new_process_ends(syscall(SYS_fork)); }},
      {"clone", [] { return new_process_ends(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0)); }},
      {"clone3",
       [] {
         // struct clone_args as its first version has it: flags, pidfd, child_tid, parent_tid,
         // exit_signal, stack, stack_size, tls.
         std::uint64_t args[8] = {0, 0, 0, 0, SIGCHLD, 0, 0, 0};
         // Eight words of 8 bytes give a size of 64, by which the kernel knows the first version
         // of the structure. With no flags and SIGCHLD as exit signal, this asks for the same as a
         // plain fork.
         return new_process_ends(syscall(SYS_clone3, args, sizeof args));
       }},
      {"unlinkat", [=] { return syscall(SYS_unlinkat, AT_FDCWD, path, 0); }},
      {"renameat2", [&] { return syscall(SYS_renameat2, AT_FDCWD, path, AT_FDCWD, other.c_str(), 0); }},
      {"linkat", [&] { return syscall(SYS_linkat, AT_FDCWD, path, AT_FDCWD, other.c_str(), 0); }},
      {"symlinkat", [&] { return syscall(SYS_symlinkat, path, AT_FDCWD, other.c_str()); }},
      {"mkdirat", [&] { return syscall(SYS_mkdirat, AT_FDCWD, other.c_str(), 0700); }},
      {"mknodat", [&] { return syscall(SYS_mknodat, AT_FDCWD, other.c_str(), S_IFIFO | 0600, 0); }},
      {"truncate", [=] { return syscall(SYS_truncate, path, 0); }},
      {"ftruncate", [=] { return syscall(SYS_ftruncate, held, 0); }},
      {"utimensat", [=] { return syscall(SYS_utimensat, AT_FDCWD, path, nullptr, 0); }},
      {"setxattr", [=] { return syscall(SYS_setxattr, path, "user.consoleart", "x", 1, 0); }},
      {"fchmodat", [=] { return syscall(SYS_fchmodat, AT_FDCWD, path, 0777); }},
      {"fchownat", [=] { return syscall(SYS_fchownat, AT_FDCWD, path, getuid(), getgid(), 0); }},
      {"chdir", [&] { return syscall(SYS_chdir, dir.path().c_str()); }},
      {"mount", [&] { return syscall(SYS_mount, "none", other.c_str(), "tmpfs", 0, nullptr); }},
      {"chroot", [&] { return syscall(SYS_chroot, dir.path().c_str()); }},
      {"reboot, with a wrong magic number", [] { return syscall(SYS_reboot, 0, 0, 0, nullptr); }},
      {"setuid", [] { return syscall(SYS_setuid, getuid()); }},
      {"capset, taking every capability back",
       [] {
         __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
         // Version 3 of the capability calls splits each 64-bit set over two structures of 32
         // bits, hence the array of two.
         __user_cap_data_struct all[2];
         // Sets every bit of the effective, permitted and inheritable sets at once.
         std::memset(all, 0xff, sizeof all);
         return syscall(SYS_capset, &header, all);
       }},
      {"ptrace of the parent", [=] { return syscall(SYS_ptrace, PTRACE_PEEKDATA, parent, nullptr, nullptr); }},
      {"process_vm_readv of the parent",
       [=] {
         char byte = 0;
         iovec local{&byte, 1};
         iovec remote{&byte, 1};
         return syscall(SYS_process_vm_readv, parent, &local, 1, &remote, 1, 0);
       }},
      {"pidfd_open of the parent", [=] { return syscall(SYS_pidfd_open, parent, 0); }},
      {"kill of the parent", [=] { return syscall(SYS_kill, parent, 0); }},
      {"tgkill of the parent", [=] { return syscall(SYS_tgkill, parent, parent, 0); }},
      {"kill of the process group", [] { return syscall(SYS_kill, 0, 0); }},
      {"kill of every process", [] { return syscall(SYS_kill, -1, 0); }},
      {"SIGIO to the parent", [=] { return syscall(SYS_fcntl, held, F_SETOWN, parent); }},
      {"prlimit64 on the parent",
       [=] {
         // No new limit is passed, so a call that got through would only read the parent's.
         rlimit limit{};
         return syscall(SYS_prlimit64, parent, RLIMIT_CORE, nullptr, &limit);
       }},
      {"prlimit64 setting its own limit",
       [] {
         // Would change nothing but the child's own core size limit, which ends with the child.
         const rlimit limit{0, 0};
         return syscall(SYS_prlimit64, 0, RLIMIT_CORE, &limit, nullptr);
       }},
      {"setpriority on the parent",
       [=] { return syscall(SYS_setpriority, PRIO_PROCESS, parent, parent_priority); }},
      {"shmget", [] { return syscall(SYS_shmget, IPC_PRIVATE, 0, IPC_CREAT | 0600); }},
      {"add_key",
       [] { return syscall(SYS_add_key, "user", "consoleart test", "x", 1, KEY_SPEC_PROCESS_KEYRING); }},
      {"bpf",
       [] {
         bpf_attr attr{};
         return syscall(SYS_bpf, BPF_MAP_CREATE, &attr, sizeof attr);
       }},
      {"perf_event_open",
       [] {
         perf_event_attr attr{};
         attr.size = sizeof attr;
         return syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
       }},
      {"userfaultfd", [] { return syscall(SYS_userfaultfd, 0); }},
      {"unshare", [] { return syscall(SYS_unshare, CLONE_NEWUSER); }},
      {"setns", [] { return syscall(SYS_setns, 0, 0); }},
      {"prctl", [] { return syscall(SYS_prctl, PR_GET_DUMPABLE, 0, 0, 0, 0); }},
      {"ioctl TIOCSTI",
       [=] {
         // The held descriptor is a plain file, not a terminal: unfiltered, the call would end in
         // ENOTTY, and no key would be typed anywhere.
         const char key = 'x';
         return syscall(SYS_ioctl, held, TIOCSTI, &key);
       }},
      {"executable memory",
       [] { return syscall(SYS_mmap, nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == -1 ? -1L : 0L; }},
  };
  const ChildEnd end = in_confined_child({held, held_dir}, [&](const Report& report) {
    for (const Call& call : calls) {
      // A successful call leaves errno as it was, so it is cleared to keep the previous refusal
      // from lingering.
      errno = 0;
      const long result = call.make();
      // 0 can never equal EPERM, so a call that succeeds fails the comparison in the parent.
      report.send(result < 0 ? errno : 0);
    }
  });
  close(held);
  close(held_dir);
  // A child killed by a call, or replaced by what it ran, sends nothing more: the first missing call names it.
  const char* const last = end.values.size() < calls.size() ? calls[end.values.size()].what : "the end";
  ASSERT_EQ(end.status, 0) << how_it_ended(end.status) << " after " << end.values.size() << " calls, at " << last;
  // Needed beside the status check: a child replaced by another program can end with status 0 and
  // yet have stopped halfway through the list.
  ASSERT_EQ(end.values.size(), calls.size()) << "the child ended at " << last;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].what);
    EXPECT_EQ(end.values[i], EPERM) << std::strerror(static_cast<int>(end.values[i]));
  }
  // Looks at the files themselves too: the first must hold its old bytes, and the name that the
  // creating, renaming and linking calls aimed at must not exist.
  EXPECT_EQ(testing::read_bytes(existing), "left alone");
  EXPECT_FALSE(std::filesystem::exists(other));
}

// The counterpart of the refusals: what a loader needs must go on working under the same
// confinement. The child sends one truth value per group of checks, in the order of the code.
TEST(Confinement, TheChildsOwnDescriptorsStillReadAndSignalsToItselfArrive) {
  testing::TempDir dir;
  testing::write_bytes(dir.file("held"), "held open");
  const int held = open(dir.file("held").c_str(), O_RDONLY | O_CLOEXEC);
  const int copy = memfd_holding("the copy");
  ASSERT_GE(held, 0);
  ASSERT_GE(copy, 0);
  const std::string copy_path = fd_path(copy);
  const ChildEnd end = in_confined_child({held, copy}, [&](const Report& report) {
    // The copy by name, as the loaders open it, through stdio as they read it.
    std::FILE* by_name = std::fopen(copy_path.c_str(), "rb");
    // Zero-filled and longer than the 8 bytes read, so the text is terminated when it is made into
    // a string. held_text below relies on the same with 9 bytes.
    char text[16] = {};
    report.send(by_name != nullptr && std::fread(text, 1, 8, by_name) == 8 && std::string{text} == "the copy");
    if (by_name != nullptr) std::fclose(by_name);
    char held_text[16] = {};
    report.send(pread(held, held_text, 9, 0) == 9 && std::string{held_text} == "held open");
    // The status of a held descriptor, as fstat and statx ask for it.
    struct stat status {};
    struct statx extended {};
    // Here the path given to statx is empty, so AT_EMPTY_PATH makes it report on the descriptor
    // itself. Both calls must give 9, the length of "held open".
    report.send(fstat(held, &status) == 0 && status.st_size == 9 &&
                syscall(SYS_statx, held, "", AT_EMPTY_PATH, STATX_SIZE, &extended) == 0 && extended.stx_size == 9);
    // raise and abort signal the process itself.
    std::signal(SIGUSR1, SIG_IGN);
    report.send(std::raise(SIGUSR1) == 0 && kill(getpid(), SIGUSR1) == 0);
  });
  close(held);
  close(copy);
  ASSERT_EQ(end.status, 0) << how_it_ended(end.status);
  EXPECT_EQ(end.values, (std::vector<std::int64_t>{1, 1, 1, 1}));
}

// Plain read-only opens are answered by Landlock with EACCES, unlike the EPERM that the list of
// refused calls expects. That difference shows which of the two layers said no.
TEST(Confinement, NoOtherFileOpensForReading) {
  if (landlock_abi() == 0) GTEST_SKIP() << "no Landlock on this kernel: files open for reading";
  testing::TempDir dir;
  testing::write_bytes(dir.file("secret"), "private");
  const std::string secret = dir.file("secret");
  const std::string directory = dir.path();
  const int copy = memfd_holding("the copy");
  ASSERT_GE(copy, 0);
  const std::string copy_path = fd_path(copy);
  const ChildEnd end = in_confined_child({copy}, [&](const Report& report) {
    // The folder is opened without O_DIRECTORY, so it is tried as a plain read-only open like the
    // others. /proc/self/status is refused as well, which is why the tests that read it open it
    // before confining.
    for (const char* name : {"/etc/passwd", secret.c_str(), directory.c_str(), "/proc/self/status", "/dev/null"}) {
      const int fd = open(name, O_RDONLY);
      report.send(fd < 0 ? errno : 0);
    }
    // The child's own memfd is outside Landlock's reach.
    const int fd = open(copy_path.c_str(), O_RDONLY);
    report.send(fd < 0 ? errno : 0);
  });
  close(copy);
  ASSERT_EQ(end.status, 0) << how_it_ended(end.status);
  // Five refusals in the order of the names, then 0 for the copy, which must still open.
  EXPECT_EQ(end.values, (std::vector<std::int64_t>{EACCES, EACCES, EACCES, EACCES, EACCES, 0}));
}

// One line of /proc/self/status, "CapEff:\t0000000000000000" read as its number.
std::uint64_t status_field(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    // The colon is part of the match, so "Seccomp" does not stop at the line "Seccomp_filters:".
    // The rest of the line starts with a tab, which stoull skips. The capability sets are printed
    // in hexadecimal, the two names singled out here in decimal.
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, name == "Seccomp" || name == "NoNewPrivs" ? 10 : 16);
  }
  ADD_FAILURE() << "no " << name << " in /proc/self/status";
  // All bits set equals none of the values the tests expect, so a missing line fails the caller's
  // comparison too.
  return ~std::uint64_t{0};
}

TEST(Confinement, NoCapabilityIsLeftAndNoNewPrivilegesCanBeHad) {
  // The 0 is the process id and means the caller itself.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2]{};
  ASSERT_EQ(syscall(SYS_capget, &header, caps), 0);
  // Emptying the bounding set takes CAP_SETPCAP. Its number is 8, so it lies in the first of the
  // two structures, as mask 1 << 8 = 0x100. It is read in the parent, whose capabilities the child
  // inherits at the fork.
  const bool may_drop_bounding = (caps[0].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
  // Opened by the child before, read after: procfs writes the status afresh at each read from the start.
  int status_fd = -1;
  const ChildEnd end = in_confined_child(
      {},
      [&](const Report& report) {
        char text[8192];
        const ssize_t got = pread(status_fd, text, sizeof text, 0);
        // A failed read is sent as an empty block. The parent then holds just the 8 bytes of the
        // size, and its check for more than that fails.
        report.send_bytes(text, got > 0 ? static_cast<std::size_t>(got) : 0);
      },
      [&] {
        // Must be opened by the child: opened in the parent, /proc/self would be the parent's
        // status. The assignment reaches the work function because both run in the child; the
        // parent's variable stays -1.
        status_fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        return std::vector<int>{status_fd};
      });
  ASSERT_EQ(end.status, 0) << how_it_ended(end.status);
  ASSERT_GT(end.bytes.size(), sizeof(std::int64_t));
  // Skips the size word, leaving the text of the status.
  const std::string status = end.bytes.substr(sizeof(std::int64_t));
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
    SCOPED_TRACE(set);
    EXPECT_EQ(status_field(status, set), 0u);
  }
  if (may_drop_bounding) {
    EXPECT_EQ(status_field(status, "CapBnd"), 0u) << "run as root, the bounding set is emptied too";
  }
  EXPECT_EQ(status_field(status, "NoNewPrivs"), 1u);
  // 2 is the kernel's number for filter mode; 0 would mean no seccomp at all.
  EXPECT_EQ(status_field(status, "Seccomp"), 2u) << "a filter is installed";
}

// Loads each sample twice, outside from the file and inside from a copy in memory, and compares
// the results. The expected cells are gathered before the fork, so the child finds them in its own
// memory and has to send back only one number per sample.
TEST(Confinement, TheLoadersLoadEverySampleInside) {
  const std::filesystem::path examples = std::filesystem::path(testing::example_path("boxes.asc")).parent_path();
  struct Sample {
    std::string name;
    int copy;
    std::vector<TCOD_ConsoleTile> cells;
    int width;
    int height;
  };
  std::vector<Sample> samples;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".asc" && extension != ".apf" && extension != ".xp") continue;
    const std::string file = entry.path().string();
    // 1 by 1 is only a starting size; the width and height to compare with are read after the
    // load.
    tcod::ConsolePtr direct{TCOD_console_new(1, 1)};
    ASSERT_TRUE(testing::load_file(*direct, file.c_str(), format_for(file))) << file;
    samples.push_back({entry.path().filename().string(), memfd_holding(testing::read_bytes(file)),
                       {direct->begin(), direct->end()}, direct->w,
                       direct->h});
    ASSERT_GE(samples.back().copy, 0);
  }
  // A directory is listed in no fixed order; sorting by name keeps the order of results the same
  // from run to run.
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.name < b.name; });
  // Keeps the test from passing with few or no samples found.
  ASSERT_GE(samples.size(), 8u) << "the .asc, .apf and .xp samples in " << examples;
  std::vector<int> copies;
  for (const Sample& sample : samples) copies.push_back(sample.copy);
  const ChildEnd end = in_confined_child(copies, [&](const Report& report) {
    for (const Sample& sample : samples) {
      tcod::ConsolePtr console{TCOD_console_new(1, 1)};
      const std::string path = fd_path(sample.copy);
      // The format is chosen from the sample's own file name, since a path such as /proc/self/fd/7
      // has no extension to go by.
      const bool loaded = testing::load_file(*console, path.c_str(), format_for(sample.name)).loaded;
      const TCOD_Console& cells = *console;
      // The order matters: cells are compared only after a successful load of the right size. A
      // tile counts as equal when its character and both colours match byte for byte.
      const bool same = loaded && cells.w == sample.width && cells.h == sample.height &&
                        std::equal(cells.begin(), cells.end(), sample.cells.begin(), sample.cells.end(),
                                   [](const TCOD_ConsoleTile& a, const TCOD_ConsoleTile& b) {
                                     return std::memcmp(&a, &b, sizeof a) == 0;
                                   });
      report.send(same ? 1 : 0);
    }
  });
  for (const Sample& sample : samples) close(sample.copy);
  ASSERT_EQ(end.status, 0) << how_it_ended(end.status) << " after " << end.values.size() << " samples";
  ASSERT_EQ(end.values.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    EXPECT_EQ(end.values[i], 1) << "loaded inside, cell for cell as outside";
  }
}

// The filter made once before the fork, given the child's id, is the one the child would build.
TEST(PreparedConfinement, ItsFilterIsTheOneEachChildWouldBuild) {
  const Result<FilterTemplate> prepared = FilterTemplate::build();
  ASSERT_TRUE(prepared) << prepared.reason().text;
  // Turns a program into a string of its raw instructions, so that one comparison covers both
  // length and content. An instruction takes 8 bytes: 10 of them give 80.
  const auto bytes_of = [](const std::vector<sock_filter>& program) {
    return std::string(reinterpret_cast<const char*>(program.data()), program.size() * sizeof(sock_filter));
  };
  // The lowest ids, this process's, and the highest a kernel gives (pid_max at most 2^22).
  for (const pid_t id : {pid_t{1}, pid_t{2}, pid_t{255}, pid_t{256}, pid_t{65536}, getpid(), pid_t{4194304}}) {
    SCOPED_TRACE(id);
    const Result<std::vector<sock_filter>> built = filter_program(id);
    ASSERT_TRUE(built) << built.reason().text;
    // Without this, two empty programs would count as equal.
    ASSERT_FALSE(built->empty());
    // The ids include steps over byte borders, 255 to 256 (0xff to 0x100) and 65536 (0x10000), so
    // an id put into the prepared program with a byte missing or misplaced would show here.
    EXPECT_EQ(bytes_of(prepared->program(id)), bytes_of(*built));
  }
}

// Confined with what the parent prepared, the child is as confined as one that built it all.
TEST(PreparedConfinement, LeavesTheChildConfinedAsConfineAloneDoes) {
  // Built before the fork and handed over by pointer, which stays valid in the child because fork
  // copies the parent's memory at the same addresses.
  const Confinement prepared;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2]{};
  ASSERT_EQ(syscall(SYS_capget, &header, caps), 0);
  const bool may_drop_bounding = (caps[0].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
  const pid_t parent = getpid();
  int status_fd = -1;
  const ChildEnd end = in_confined_child(
      {},
      [&](const Report& report) {
        // Signals to itself only: the filter holds this child's id, not the parent's.
        errno = 0;
        // Signal 0 delivers nothing; the kernel only checks whether the signal could be sent.
        report.send(syscall(SYS_kill, getpid(), 0) == 0 ? 0 : errno);
        errno = 0;
        report.send(syscall(SYS_kill, parent, 0) == 0 ? 0 : errno);
        errno = 0;
        report.send(syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0) >= 0 ? 0 : errno);
        errno = 0;
        report.send(open("/etc/passwd", O_RDONLY) >= 0 ? 0 : errno);
        char text[8192];
        const ssize_t got = pread(status_fd, text, sizeof text, 0);
        // Comes last, after four plain numbers, so the parent finds the text at a fixed place.
        report.send_bytes(text, got > 0 ? static_cast<std::size_t>(got) : 0);
      },
      [&] {
        status_fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        return std::vector<int>{status_fd};
      },
      &prepared);
  ASSERT_EQ(end.status, 0) << how_it_ended(end.status);
  // Four results and the size word make 5 values; a sixth shows that at least 8 bytes of the
  // status text arrived.
  ASSERT_GT(end.values.size(), 5u);
  EXPECT_EQ(end.values[0], 0) << "a signal to itself";
  EXPECT_EQ(end.values[1], EPERM) << "a signal to the parent";
  EXPECT_EQ(end.values[2], EPERM) << "a socket";
  // Without Landlock the open goes through and 0 is expected, so this test still runs where the
  // one on reading other files is skipped.
  EXPECT_EQ(end.values[3], landlock_abi() == 0 ? 0 : EACCES) << "another file, opened for reading";
  // Skips 5 words of 8 bytes, 40 in all: the four results and the size.
  const std::string status = end.bytes.substr(5 * sizeof(std::int64_t));
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
    SCOPED_TRACE(set);
    EXPECT_EQ(status_field(status, set), 0u);
  }
  if (may_drop_bounding) {
    EXPECT_EQ(status_field(status, "CapBnd"), 0u);
  }
  EXPECT_EQ(status_field(status, "NoNewPrivs"), 1u);
  EXPECT_EQ(status_field(status, "Seccomp"), 2u);
  // Filters add up in a process, so one installed on top of another would raise this count to 2.
  EXPECT_EQ(status_field(status, "Seccomp_filters"), 1u) << "one filter, as confine installs";
}

}  // namespace
}  // namespace consoleart
