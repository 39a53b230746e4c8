// The pack's child: libarchive over the copy's bytes, its records, and the parent's checking reader.
#include "unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <clocale>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "descriptor_io.hpp"
#include "load_end.hpp"
#include "pack_names.hpp"
#include "report.hpp"
#include "sandbox.hpp"
#include "shared_library.hpp"

namespace consoleart {
namespace {

// What libarchive is handed at a time. A member's compressed size is counted in these blocks, so
// the ratio is measured against at least one of them.
constexpr std::size_t block_bytes = std::size_t{64} << 10;

// libarchive's functions, found once in the library loaded on demand: a program links no
// libarchive (nor the dozen libraries it pulls in, about a millisecond of every start) and loads
// it the first time a pack is read, in the parent before the fork, as a confined child maps no code.
struct Libarchive {
  std::string problem;  // why it is not there, empty when it is
  decltype(&::archive_entry_filetype) entry_filetype = nullptr;
  decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
  decltype(&::archive_entry_is_encrypted) entry_is_encrypted = nullptr;
  decltype(&::archive_entry_pathname) entry_pathname = nullptr;
  decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
  decltype(&::archive_entry_size) entry_size = nullptr;
  decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
  decltype(&::archive_error_string) error_string = nullptr;
  decltype(&::archive_read_data) read_data = nullptr;
  decltype(&::archive_read_free) read_free = nullptr;
  decltype(&::archive_read_new) read_new = nullptr;
  decltype(&::archive_read_next_header) read_next_header = nullptr;
  decltype(&::archive_read_open1) read_open1 = nullptr;
  decltype(&::archive_read_set_callback_data) read_set_callback_data = nullptr;
  decltype(&::archive_read_set_read_callback) read_set_read_callback = nullptr;
  decltype(&::archive_read_set_seek_callback) read_set_seek_callback = nullptr;
  decltype(&::archive_read_set_skip_callback) read_set_skip_callback = nullptr;
  decltype(&::archive_read_support_format_lha) read_support_format_lha = nullptr;
  decltype(&::archive_read_support_format_rar) read_support_format_rar = nullptr;
  decltype(&::archive_read_support_format_rar5) read_support_format_rar5 = nullptr;
  decltype(&::archive_read_support_format_zip) read_support_format_zip = nullptr;
};

constexpr const char* libarchive_name = CONSOLEART_LIBARCHIVE_SONAME;

Libarchive load_libarchive() {
  Libarchive loaded;
  SharedLibrary library(libarchive_name, "libarchive");
  const auto find = [&](auto& function, const char* name) { library.find(function, name); };
  find(loaded.entry_filetype, "archive_entry_filetype");
  find(loaded.entry_hardlink, "archive_entry_hardlink");
  find(loaded.entry_is_encrypted, "archive_entry_is_encrypted");
  find(loaded.entry_pathname, "archive_entry_pathname");
  find(loaded.entry_pathname_utf8, "archive_entry_pathname_utf8");
  find(loaded.entry_size, "archive_entry_size");
  find(loaded.entry_size_is_set, "archive_entry_size_is_set");
  find(loaded.error_string, "archive_error_string");
  find(loaded.read_data, "archive_read_data");
  find(loaded.read_free, "archive_read_free");
  find(loaded.read_new, "archive_read_new");
  find(loaded.read_next_header, "archive_read_next_header");
  find(loaded.read_open1, "archive_read_open1");
  find(loaded.read_set_callback_data, "archive_read_set_callback_data");
  find(loaded.read_set_read_callback, "archive_read_set_read_callback");
  find(loaded.read_set_seek_callback, "archive_read_set_seek_callback");
  find(loaded.read_set_skip_callback, "archive_read_set_skip_callback");
  find(loaded.read_support_format_lha, "archive_read_support_format_lha");
  find(loaded.read_support_format_rar, "archive_read_support_format_rar");
  find(loaded.read_support_format_rar5, "archive_read_support_format_rar5");
  find(loaded.read_support_format_zip, "archive_read_support_format_zip");
  loaded.problem = library.problem();
  return loaded;
}

const Libarchive& libarchive() {
  static const Libarchive loaded = load_libarchive();
  return loaded;
}

// The library with every function there, or null.
const Libarchive* libarchive_ready() {
  const Libarchive& loaded = libarchive();
  return loaded.problem.empty() ? &loaded : nullptr;
}

// The records: this header, then the name, the reason's line and the bytes.
enum class RecordTag : std::int32_t { member = 1, end = 2 };
enum class EndState : std::int32_t { whole = 0, damaged = 1, stopped = 2 };

struct RecordHeader {
  std::int32_t tag;
  std::int32_t kind;        // MemberKind; EndState for the end
  std::int64_t size;        // what the pack says the member holds, -1 unsaid
  std::uint32_t name_bytes;
  std::uint32_t reason_bytes;
  std::uint64_t data_bytes;
  std::int32_t why;         // the reason's Why, none when the member's bytes are here
  std::int32_t read;        // 1: the member's bytes follow (possibly none); 2: a pack inside the pack
};

constexpr std::int32_t bytes_follow = 1;
constexpr std::int32_t nested_pack = 2;

// The text as one line of at most longest_line_bytes, any control byte shown as '?'.
std::string line_of(std::string text) {
  if (text.size() > longest_line_bytes) text.resize(longest_line_bytes);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return text;
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The copy's bytes as libarchive reads them: in blocks, with seeks (a zip's central directory is
// at its end), counting what it was handed.
struct Source {
  const char* bytes;
  std::size_t size;
  std::size_t at = 0;
  std::size_t handed = 0;
};

la_ssize_t read_block(archive*, void* data, const void** buffer) {
  Source& source = *static_cast<Source*>(data);
  const std::size_t count = std::min(block_bytes, source.size - source.at);
  *buffer = source.bytes + source.at;
  source.at += count;
  source.handed += count;
  return static_cast<la_ssize_t>(count);
}

la_int64_t skip_bytes(archive*, void* data, la_int64_t request) {
  Source& source = *static_cast<Source*>(data);
  if (request <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(request), source.size - source.at);
  source.at += count;
  return static_cast<la_int64_t>(count);
}

la_int64_t seek_to(archive*, void* data, la_int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(data);
  la_int64_t from = 0;
  if (whence == SEEK_CUR) from = static_cast<la_int64_t>(source.at);
  if (whence == SEEK_END) from = static_cast<la_int64_t>(source.size);
  const la_int64_t to = from + offset;
  if (to < 0 || to > static_cast<la_int64_t>(source.size)) return ARCHIVE_FATAL;
  source.at = static_cast<std::size_t>(to);
  return to;
}

struct ArchiveDeleter {
  void operator()(archive* reader) const { libarchive().read_free(reader); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

class RecordWriter {
 public:
  explicit RecordWriter(int fd) : fd_(fd) {}
  bool ok() const { return ok_; }

  void member(const std::string& name, MemberKind kind, std::int64_t size, const Reason& not_read,
              const std::string* bytes, bool nested = false) {
    RecordHeader header{static_cast<std::int32_t>(RecordTag::member), static_cast<std::int32_t>(kind), size, 0, 0, 0,
                        static_cast<std::int32_t>(not_read.why),
                        bytes != nullptr ? bytes_follow : nested ? nested_pack : 0};
    send(header, name.substr(0, longest_member_name_bytes + 1), line_of(not_read.text), bytes);
  }

  void end(EndState state, const Reason& why) {
    RecordHeader header{static_cast<std::int32_t>(RecordTag::end), static_cast<std::int32_t>(state), -1, 0, 0, 0,
                        static_cast<std::int32_t>(why.why), 0};
    send(header, {}, line_of(why.text), nullptr);
  }

 private:
  void send(RecordHeader header, const std::string& name, const std::string& reason, const std::string* bytes) {
    if (!ok_) return;
    header.name_bytes = static_cast<std::uint32_t>(name.size());
    header.reason_bytes = static_cast<std::uint32_t>(reason.size());
    header.data_bytes = bytes != nullptr ? bytes->size() : 0;
    ok_ = write_all(fd_, &header, sizeof header).ok() && write_all(fd_, name.data(), name.size()).ok() &&
          write_all(fd_, reason.data(), reason.size()).ok() &&
          (bytes == nullptr || write_all(fd_, bytes->data(), bytes->size()).ok());
  }

  int fd_;
  bool ok_ = true;
};

MemberKind kind_of(archive_entry* entry) {
  if (libarchive().entry_hardlink(entry) != nullptr) return MemberKind::link;
  switch (libarchive().entry_filetype(entry)) {
    case AE_IFREG:
      return MemberKind::regular;
    case AE_IFDIR:
      return MemberKind::folder;
    case AE_IFLNK:
      return MemberKind::link;
    default:
      return MemberKind::other;
  }
}

std::string error_of(archive* reader) {
  const char* text = libarchive().error_string(reader);
  return text != nullptr ? text : "libarchive gave no reason";
}

// How reading a member's bytes ended.
enum class DataEnd { read, refused, nested, bomb, damaged };

struct MemberData {
  DataEnd end = DataEnd::read;
  Reason why;
  std::string bytes;
};

// A member's bytes, stopping at the first sign of a bomb or of a nested pack.
MemberData read_data(archive* reader, Source& source, const std::string& name, std::size_t& pack_total,
                     const PackLimits& limits) {
  MemberData data;
  const std::size_t handed_before = source.handed;
  char buffer[block_bytes];
  for (;;) {
    const la_ssize_t got = libarchive().read_data(reader, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      data.end = got == ARCHIVE_FATAL ? DataEnd::damaged : DataEnd::refused;
      data.why = failure(Why::truncated, "not read: " + error_of(reader));
      return data;
    }
    const auto count = static_cast<std::size_t>(got);
    if (data.bytes.size() + count > limits.most_member_bytes) {
      data.end = DataEnd::bomb;
      data.why = failure(Why::too_large, "a bomb: it inflates past " + mebibytes(limits.most_member_bytes) + ": not read");
      return data;
    }
    if (pack_total + count > limits.most_pack_bytes) {
      data.end = DataEnd::bomb;
      data.why = failure(Why::too_large, "a bomb: the pack inflates past " + mebibytes(limits.most_pack_bytes) +
                                             " with it: not read, nor any member after it");
      return data;
    }
    const std::size_t compressed = std::max(source.handed - handed_before, block_bytes);
    const std::size_t out = data.bytes.size() + count;
    if (out > limits.ratio_from_bytes && out / compressed >= limits.most_ratio) {
      data.end = DataEnd::bomb;
      data.why = failure(Why::too_large, "a bomb: it inflates past " + std::to_string(limits.most_ratio) +
                                             " times its compressed size: not read");
      return data;
    }
    const bool first = data.bytes.empty();
    data.bytes.append(buffer, count);
    pack_total += count;
    // A pack inside the pack is never opened: its first bytes are enough to tell.
    if (first && (pack_by_name(name) || pack_by_bytes(data.bytes))) {
      data.end = DataEnd::nested;
      data.why = failure(Why::refused, "a pack inside the pack: not opened");
      data.bytes.clear();
      return data;
    }
  }
  return data;
}

// Writes the records of every member, then the end.
void write_all_members(const char* bytes, std::size_t size, const PackLimits& limits, RecordWriter& out) {
  if (libarchive_ready() == nullptr) return out.end(EndState::stopped, failure(Why::system, libarchive().problem));
  ArchivePtr reader{libarchive().read_new()};
  if (reader == nullptr) return out.end(EndState::stopped, failure(Why::system, "libarchive could not start"));
  archive* const a = reader.get();
  libarchive().read_support_format_zip(a);
  libarchive().read_support_format_lha(a);
  libarchive().read_support_format_rar(a);
  libarchive().read_support_format_rar5(a);
  Source source{bytes, size};
  libarchive().read_set_callback_data(a, &source);
  libarchive().read_set_read_callback(a, read_block);
  libarchive().read_set_skip_callback(a, skip_bytes);
  libarchive().read_set_seek_callback(a, seek_to);
  if (libarchive().read_open1(a) != ARCHIVE_OK) {
    return out.end(EndState::damaged, failure(Why::bad_header, error_of(a)));
  }
  std::size_t count = 0;
  std::size_t pack_total = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = libarchive().read_next_header(a, &entry);
    if (next == ARCHIVE_EOF) return out.end(EndState::whole, {});
    if (next < ARCHIVE_WARN) return out.end(EndState::damaged, failure(Why::truncated, error_of(a)));
    if (++count > limits.most_members) {
      return out.end(EndState::stopped, failure(Why::too_large, "more than " + std::to_string(limits.most_members) +
                                                                    " members: not read"));
    }
    const char* path = libarchive().entry_pathname(entry);
    if (path == nullptr) path = libarchive().entry_pathname_utf8(entry);
    const std::string name = path != nullptr ? path : "";
    const MemberKind kind = kind_of(entry);
    const std::int64_t said = libarchive().entry_size_is_set(entry) != 0 ? libarchive().entry_size(entry) : -1;
    if (kind != MemberKind::regular) {
      out.member(name, kind, said, {}, nullptr);
    } else if (libarchive().entry_is_encrypted(entry) != 0) {
      out.member(name, kind, said, failure(Why::refused, "encrypted: not read"), nullptr);
    } else if (said > static_cast<std::int64_t>(limits.most_member_bytes)) {
      // Taken at its word: no member that says it is so large is inflated to see.
      out.member(name, kind, said,
                 failure(Why::too_large, "a bomb: it says it holds " + std::to_string(said) + " bytes, more than " +
                                             mebibytes(limits.most_member_bytes) + ": not read"),
                 nullptr);
    } else {
      const MemberData data = read_data(a, source, name, pack_total, limits);
      if (data.end == DataEnd::read) {
        out.member(name, kind, said, {}, &data.bytes);
      } else {
        out.member(name, kind, said, data.why, nullptr, data.end == DataEnd::nested);
      }
      if (data.end == DataEnd::bomb) return out.end(EndState::stopped, failure(Why::too_large, "a bomb inside it"));
      if (data.end == DataEnd::damaged) return out.end(EndState::damaged, failure(Why::truncated, error_of(a)));
    }
    if (!out.ok()) return;
  }
}

// Takes a header, a name, a line or bytes from the front of the records.
class Cursor {
 public:
  explicit Cursor(const std::string& records) : records_(records) {}
  bool take(void* into, std::size_t size) {
    if (records_.size() - at_ < size) return false;
    std::memcpy(into, records_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool take(std::string& into, std::size_t size) {
    if (records_.size() - at_ < size) return false;
    into.assign(records_, at_, size);
    at_ += size;
    return true;
  }
  bool at_end() const { return at_ == records_.size(); }

 private:
  const std::string& records_;
  std::size_t at_ = 0;
};

bool is_line(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// What the parent reads at most: every byte the limits let members hold, and their records.
std::size_t most_record_bytes(const PackLimits& limits) {
  return limits.most_pack_bytes + (limits.most_members + 2) * (sizeof(RecordHeader) + longest_member_name_bytes + 1 +
                                                               longest_line_bytes);
}

Reason bad_records(const std::string& what) { return failure(Why::bad_header, "the pack's reader sent back " + what); }

// The confinement built once in the process that forks the children.
const Confinement& pack_confinement() { return Confinement::prepared(); }

Status set_limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) return failure(Why::system, std::strerror(errno));
  return {};
}

// Virtual memory the process maps now, in bytes.
std::size_t mapped_now() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The child: limited as the trial load's, then confined before the first byte of the pack is
// parsed. libarchive runs under the filter: it reads the copy through the callbacks above, in
// memory, and so makes no call the filter refuses (traced with strace on zip, LHA and the hostile
// packs: write, brk, mmap, munmap and exit_group alone).
[[noreturn]] void run_child(const Input& input, const PackLimits& limits, int records_fd, pid_t parent) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) std::_Exit(setup_failed_status);
  close_all_but({records_fd, input.fd()});
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
  }
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU}) std::signal(fault, SIG_DFL);
  const std::size_t mapped = mapped_now();
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  const rlimit cpu_limit{cpu, cpu + 1};
  if (mapped == 0 || setrlimit(RLIMIT_CPU, &cpu_limit) != 0 || !set_limit(RLIMIT_CORE, 0) ||
      !set_limit(RLIMIT_FSIZE, 0) || !set_limit(RLIMIT_AS, static_cast<rlim_t>(mapped + limits.extra_address_space_bytes))) {
    std::_Exit(setup_failed_status);
  }
  void* const bytes = mmap(nullptr, input.size(), PROT_READ, MAP_PRIVATE, input.fd(), 0);
  if (bytes == MAP_FAILED) std::_Exit(setup_failed_status);
  // libarchive turns each member's DOS time into the local time, which would have the C library
  // open /etc/localtime for every member (refused once confined): the child's own clock is UTC.
  setenv("TZ", "UTC0", 1);
  tzset();
  // Names marked UTF-8 (zip's flag, RAR 5) are handed over only in a locale that can hold them;
  // the C library's own C.UTF-8 needs no file. Names with no mark come as the pack holds them.
  setlocale(LC_CTYPE, "C.UTF-8");
  if (!pack_confinement().confine({input.fd(), records_fd})) std::_Exit(setup_failed_status);
  try {
    write_members(static_cast<const char*>(bytes), input.size(), limits, records_fd);
  } catch (const std::bad_alloc&) {
    std::_Exit(out_of_memory_status);
  }
  std::_Exit(0);
}

}  // namespace

void write_members(const char* bytes, std::size_t size, const PackLimits& limits, int fd) {
  RecordWriter out(fd);
  write_all_members(bytes, size, limits, out);
}

Unpacked read_members(const std::string& records, const PackLimits& limits) {
  Unpacked unpacked;
  Cursor cursor(records);
  std::size_t total = 0;
  for (;;) {
    RecordHeader header{};
    if (!cursor.take(&header, sizeof header)) {
      unpacked.failure = bad_records(records.empty() ? "nothing" : "a record cut short");
      return unpacked;
    }
    std::string name;
    std::string reason;
    if (header.name_bytes > longest_member_name_bytes + 1 || header.reason_bytes > longest_line_bytes ||
        header.why < 0 || header.why > static_cast<std::int32_t>(last_why) ||
        header.data_bytes > limits.most_member_bytes || header.read < 0 || header.read > nested_pack ||
        (header.read != bytes_follow && header.data_bytes != 0) || (header.read == nested_pack && header.why == 0) ||
        !cursor.take(name, header.name_bytes) || !cursor.take(reason, header.reason_bytes) || !is_line(reason)) {
      unpacked.failure = bad_records("a record no reader makes");
      return unpacked;
    }
    const Reason why{static_cast<Why>(header.why), reason};
    if (header.tag == static_cast<std::int32_t>(RecordTag::end)) {
      if (!cursor.at_end()) {
        unpacked.failure = bad_records("more after its end");
        return unpacked;
      }
      const auto state = static_cast<EndState>(header.kind);
      if (state == EndState::whole) return unpacked;
      if (state == EndState::damaged && unpacked.members.empty()) {
        unpacked.failure = failure(Why::bad_header, "not read as a pack: " + reason);
      } else if (state == EndState::damaged) {
        unpacked.warning = "the pack is cut or damaged after " + std::to_string(unpacked.members.size()) +
                           " members (" + reason + "): those are what it holds";
      } else if (state == EndState::stopped) {
        unpacked.failure = why ? why : failure(Why::refused, "reading stopped");
      } else {
        unpacked.failure = bad_records("an end no reader makes");
      }
      return unpacked;
    }
    if (header.tag != static_cast<std::int32_t>(RecordTag::member) || header.kind < 0 || header.kind > 3 ||
        unpacked.members.size() >= limits.most_members) {
      unpacked.failure = bad_records("a record no reader makes");
      return unpacked;
    }
    total += header.data_bytes;
    if (total > limits.most_pack_bytes) {
      unpacked.failure = bad_records("more bytes than the pack may inflate to");
      return unpacked;
    }
    PackMember member;
    member.name = std::move(name);
    member.kind = static_cast<MemberKind>(header.kind);
    member.size = header.size;
    member.not_read = why;
    member.nested = header.read == nested_pack;
    if (header.read == bytes_follow && !cursor.take(member.bytes, header.data_bytes)) {
      unpacked.failure = bad_records("a record cut short");
      return unpacked;
    }
    if (header.read != bytes_follow && !why) member.not_read = failure(Why::refused, "not read");
    if (member.kind != MemberKind::regular) {
      member.not_read = {};
      member.nested = false;
    }
    unpacked.members.push_back(std::move(member));
  }
}

Unpacked unpack(const Input& input, const PackLimits& limits) {
  Unpacked unpacked;
  if (input.end() != InputEnd::read) {
    unpacked.failure = failure(Why::system, "the pack was not read");
    return unpacked;
  }
  // libarchive is loaded here, before the fork: the child can load no library.
  if (libarchive_ready() == nullptr) {
    unpacked.failure = failure(Why::system, libarchive().problem);
    return unpacked;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    unpacked.failure = failure(Why::system, std::string{"making the pack's pipe: "} + std::strerror(errno));
    return unpacked;
  }
  // The filter is built here, once, before the fork: the child calls no libseccomp.
  (void)pack_confinement();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    unpacked.failure = failure(Why::system, std::string{"forking the pack's reader: "} + std::strerror(errno));
    close(fds[0]);
    close(fds[1]);
    return unpacked;
  }
  if (child == 0) {
    close(fds[0]);
    run_child(input, limits, fds[1], parent);
  }
  close(fds[1]);
  const int from_child = fds[0];
  const auto deadline = std::chrono::steady_clock::now() + limits.wall_time;
  const std::size_t most = most_record_bytes(limits);
  std::string records;
  bool timed_out = false;
  bool too_much = false;
  std::vector<char> buffer(block_bytes);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd watched{from_child, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t got = read_some(from_child, buffer.data(), buffer.size());
    if (got <= 0) break;
    if (records.size() + static_cast<std::size_t>(got) > most) {
      too_much = true;
      break;
    }
    records.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(from_child);
  if (timed_out || too_much) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    unpacked.failure = failure(Why::refused, "the pack's reader did not finish in time (" +
                                                 std::to_string(limits.wall_time.count() / 1000) + " s)");
    return unpacked;
  }
  if (too_much) {
    unpacked.failure = bad_records("more than the pack may hold");
    return unpacked;
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    unpacked.failure = signal == SIGXCPU || signal == SIGKILL
                           ? failure(Why::refused, "the pack's reader did not finish in time (" +
                                                       std::to_string(limits.cpu_seconds) + " s of processor time)")
                           : failure(Why::refused, std::string{"the pack's reader crashed ("} + strsignal(signal) + ")");
    return unpacked;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status) {
    unpacked.failure = failure(Why::refused, "the pack's reader needed more than " +
                                                 mebibytes(limits.extra_address_space_bytes));
    return unpacked;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    unpacked.failure = failure(Why::system, "the pack's reader could not be started or confined");
    return unpacked;
  }
  return read_members(records, limits);
}

}  // namespace consoleart
