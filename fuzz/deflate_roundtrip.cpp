// Fuzz target: glyph2png's deflate of rows of any bytes, inflated back by zlib byte for byte.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "deflate.hpp"
#include "fuzz_check.hpp"

namespace {

// The input's first bytes shape the source; the rest, repeated, is its bytes.
constexpr std::size_t shape_bytes = 6;
constexpr std::size_t longest_record_bytes = 4096;
constexpr std::size_t longest_period = 40;     // records
constexpr int most_threads = 4;
constexpr std::size_t most_repeats = 64;
// Enough for four pieces (64 KiB each at the least), few enough for many runs a second.
constexpr std::size_t largest_source_bytes = std::size_t{256} << 10;

std::vector<std::uint8_t> deflated(const glyph2png::DeflateSource& source, int threads) {
  std::vector<std::uint8_t> stream;
  const consoleart::Status deflated_ok = glyph2png::deflate_in_blocks(source, threads, [&stream](const std::uint8_t* bytes, std::size_t size) -> consoleart::Status {
    FUZZ_REQUIRE(size > 0);
    stream.insert(stream.end(), bytes, bytes + size);
    return {};
  });
  FUZZ_REQUIRE(deflated_ok.ok());
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < shape_bytes) return 0;
  const std::size_t record_bytes = 1 + (std::size_t{data[0]} | std::size_t{data[1]} << 8) % longest_record_bytes;
  const std::size_t period = 1 + data[2] % longest_period;
  const int threads = 1 + data[3] % most_threads;
  const std::size_t repeats = 1 + data[4] % most_repeats;
  // Each repeat of the bytes this much higher than the one before: 0 repeats them exactly.
  const std::uint8_t step = data[5];
  const std::uint8_t* payload = data + shape_bytes;
  const std::size_t payload_bytes = size - shape_bytes;

  std::vector<std::uint8_t> bytes;
  for (std::size_t r = 0; r < repeats && bytes.size() + payload_bytes <= largest_source_bytes; ++r) {
    for (std::size_t i = 0; i < payload_bytes; ++i) bytes.push_back(static_cast<std::uint8_t>(payload[i] + r * step));
  }
  glyph2png::DeflateSource source;
  source.record_bytes = record_bytes;
  source.records = bytes.size() / record_bytes;
  source.period = period;
  source.read = [&bytes, &source](std::size_t first, std::size_t count, std::uint8_t* out) {
    FUZZ_REQUIRE(count > 0 && first + count <= source.records);
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first * source.record_bytes),
              bytes.begin() + static_cast<std::ptrdiff_t>((first + count) * source.record_bytes), out);
  };
  bytes.resize(source.records * record_bytes);

  const std::vector<std::uint8_t> stream = deflated(source, threads);
  std::vector<std::uint8_t> back(bytes.size() + 1);
  uLongf back_size = static_cast<uLongf>(back.size());
  FUZZ_REQUIRE(uncompress(back.data(), &back_size, stream.data(), static_cast<uLong>(stream.size())) == Z_OK);
  back.resize(back_size);
  FUZZ_REQUIRE(back == bytes);
  // No longer than the bytes stored, beyond the blocks' headers and the fixed codes' ninth bit.
  FUZZ_REQUIRE(stream.size() <= bytes.size() * 9 / 8 + 64);
  if (threads > 1) FUZZ_REQUIRE(deflated(source, 1) == stream);
  return 0;
}
