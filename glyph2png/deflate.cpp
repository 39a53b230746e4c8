// Deflating fixed blocks of records on a few threads, each primed with the bytes before it, joined in order into one zlib stream.
#include "deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace glyph2png {
namespace {

// A source is cut into about this many blocks, each of this many bytes before deflate at the least
// and at the most: small sources still spread over the threads, large ones hold little memory per
// block. The cut depends on the source alone, so every byte of the stream does too, and never the
// number of threads.
constexpr std::size_t blocks_per_source = 32;
constexpr std::size_t smallest_block_bytes = 64 * 1024;
constexpr std::size_t largest_block_bytes = 256 * 1024;
// Each block starts with the last window of the bytes before it as deflate's dictionary, so the
// blocks compress as one stream would.
constexpr std::size_t deflate_window_bytes = 32768;
// Level 6 with the default strategy: on random CP437 cells, level 9 takes twice the time for 1.5 %
// fewer bytes, and levels 1 to 5, Z_FILTERED and Z_RLE save time but give 1 to 50 % more bytes
// (Z_RLE misses the glyph rows repeated from cells before).
constexpr int deflate_level = 6;
constexpr int deflate_memory_level = 9;
constexpr unsigned largest_thread_count = 8;
// Blocks deflated and waiting to be handed on, per thread: bounds the memory held.
constexpr std::size_t blocks_ahead_per_thread = 2;
constexpr std::size_t zlib_header_bytes = 2;

// The zlib stream header for a window of 32 KiB at the level used.
std::array<std::uint8_t, zlib_header_bytes> zlib_header() {
  const unsigned method = 0x78;
  const unsigned level_hint = deflate_level <= 1 ? 0 : deflate_level <= 5 ? 1 : deflate_level == 6 ? 2 : 3;
  unsigned flags = level_hint << 6;
  flags += 31 - (method * 256 + flags) % 31;
  return {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(flags)};
}

// One block of records, deflated as a piece of the one stream.
struct Block {
  std::vector<std::uint8_t> deflated;  // the first block's starts with the zlib header
  uLong adler = 1;
  std::size_t raw_bytes = 0;
  std::string error;
  bool done = false;
};

class BlockDeflater {
 public:
  explicit BlockDeflater(const DeflateSource& source)
      : source_(source), records_per_block_(records_per_block(source)) {}

  // At least one block: the stream of an empty source still has its end.
  std::size_t count() const {
    return std::max<std::size_t>(1, (source_.records + records_per_block_ - 1) / records_per_block_);
  }

  Block deflate_block(std::size_t k) const {
    Block block;
    const std::size_t record_bytes = source_.record_bytes;
    const std::size_t first = k * records_per_block_;
    const std::size_t last = std::min(source_.records, first + records_per_block_);
    std::vector<std::uint8_t> raw((last - first) * record_bytes);
    if (!raw.empty()) source_.read(first, last - first, raw.data());
    block.raw_bytes = raw.size();
    block.adler = adler32_z(1, raw.data(), raw.size());

    z_stream z{};
    if (deflateInit2(&z, deflate_level, Z_DEFLATED, -15, deflate_memory_level, Z_DEFAULT_STRATEGY) != Z_OK) {
      block.error = "zlib could not start";
      return block;
    }
    if (first > 0) {
      const std::size_t back = std::min(first, (deflate_window_bytes + record_bytes - 1) / record_bytes);
      std::vector<std::uint8_t> before(back * record_bytes);
      source_.read(first - back, back, before.data());
      const std::size_t keep = std::min(before.size(), deflate_window_bytes);
      deflateSetDictionary(&z, before.data() + before.size() - keep, static_cast<uInt>(keep));
    }
    const std::size_t start = k == 0 ? zlib_header_bytes : 0;
    const bool final_block = k + 1 == count();
    block.deflated.resize(start + deflateBound(&z, raw.size()) + 64);
    if (k == 0) {
      const std::array<std::uint8_t, zlib_header_bytes> header = zlib_header();
      std::memcpy(block.deflated.data(), header.data(), header.size());
    }
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    int result = Z_OK;
    while (true) {
      z.next_out = block.deflated.data() + start + z.total_out;
      z.avail_out = static_cast<uInt>(block.deflated.size() - start - z.total_out);
      result = deflate(&z, final_block ? Z_FINISH : Z_SYNC_FLUSH);
      const bool finished = final_block ? result == Z_STREAM_END : (result == Z_OK && z.avail_out > 0);
      if (finished || (result != Z_OK && result != Z_BUF_ERROR)) break;
      block.deflated.resize(block.deflated.size() * 2);
    }
    const bool ok = final_block ? result == Z_STREAM_END : result == Z_OK;
    block.deflated.resize(start + z.total_out);
    block.deflated.shrink_to_fit();
    deflateEnd(&z);
    if (!ok) block.error = "zlib failed";
    return block;
  }

 private:
  static std::size_t records_per_block(const DeflateSource& source) {
    if (source.records == 0) return 1;
    const std::size_t total = source.record_bytes * source.records;
    const std::size_t bytes = std::clamp(total / blocks_per_source, smallest_block_bytes, largest_block_bytes);
    return std::clamp<std::size_t>(bytes / source.record_bytes, 1, source.records);
  }

  const DeflateSource& source_;
  std::size_t records_per_block_;
};

void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::string deflate_in_blocks(const DeflateSource& source, int thread_count, const DeflatePiece& piece) {
  const BlockDeflater deflater(source);
  const std::size_t count = deflater.count();
  unsigned threads = thread_count > 0 ? static_cast<unsigned>(thread_count)
                                      : std::min(largest_thread_count, std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));

  // The pool: each thread takes the next block, while no more than so many wait to be handed on.
  std::vector<Block> blocks(count);
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t handed = 0;
  bool stop = false;
  const std::size_t ahead = blocks_ahead_per_thread * threads;
  const auto work = [&] {
    std::unique_lock<std::mutex> held(lock);
    while (true) {
      changed.wait(held, [&] { return stop || next >= count || next < handed + ahead; });
      if (stop || next >= count) return;
      const std::size_t k = next++;
      held.unlock();
      Block block = deflater.deflate_block(k);
      block.done = true;
      held.lock();
      blocks[k] = std::move(block);
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  if (threads > 1) {
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  }

  // The blocks go out in order, the last with the checksum of them all.
  uLong adler = 1;
  std::string failure;
  for (std::size_t k = 0; k < count && failure.empty(); ++k) {
    Block block;
    if (threads > 1) {
      std::unique_lock<std::mutex> held(lock);
      changed.wait(held, [&] { return blocks[k].done; });
      block = std::move(blocks[k]);
      handed = k + 1;
      changed.notify_all();
    } else {
      block = deflater.deflate_block(k);
    }
    if (!block.error.empty()) {
      failure = block.error;
      break;
    }
    adler = adler32_combine(adler, block.adler, static_cast<z_off_t>(block.raw_bytes));
    if (k + 1 == count) {
      std::uint8_t trailer[4];
      put_be32(trailer, static_cast<std::uint32_t>(adler));
      block.deflated.insert(block.deflated.end(), trailer, trailer + sizeof trailer);
    }
    errno = 0;
    if (!piece(block.deflated.data(), block.deflated.size())) failure = std::strerror(errno != 0 ? errno : EIO);
  }
  {
    std::lock_guard<std::mutex> held(lock);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
  return failure;
}

}  // namespace glyph2png
