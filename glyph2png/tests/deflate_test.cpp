// The parallel deflate: one zlib stream that inflates back to its source, as short as zlib's.
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deflate.hpp"
#include "said.hpp"

namespace glyph2png {
namespace {

// Bytes that repeat near and far (runs of 64 from 97 patterns, a byte of noise now and then), so
// that a block deflated without the bytes before it would come out longer or wrong.
std::uint8_t byte_at(std::size_t i) {
  const std::size_t pattern = (i / 64 * 2654435761u >> 7) % 97;
  const std::uint8_t noise = (i * 7919 % 1009 == 0) ? static_cast<std::uint8_t>(i >> 3) : 0;
  return static_cast<std::uint8_t>(pattern * 31 + i % 64 * 7) ^ noise;
}

struct Shape {
  const char* name;
  std::size_t record_bytes;
  std::size_t records;
};

// From nothing through less than a block, about one block and one more record, to many blocks,
// with records of one byte, records longer than deflate's window and records longer than a block.
const Shape shapes[] = {
    {"empty", 1, 0},
    {"empty, long records", 1000, 0},
    {"one byte", 1, 1},
    {"less than a block", 7, 1000},
    {"one block", 4096, 16},
    {"one block and a record", 4096, 17},
    {"many blocks", 1024, 3000},
    {"many one-byte records", 1, 3 * 1024 * 1024 + 5},
    {"records longer than the window", 40000, 50},
    {"records longer than a block", 300001, 3},
};

struct Deflated {
  std::string failure;  // what the deflate said; empty: done
  std::vector<std::vector<std::uint8_t>> pieces;
  std::vector<std::uint8_t> stream() const {
    std::vector<std::uint8_t> whole;
    for (const auto& piece : pieces) whole.insert(whole.end(), piece.begin(), piece.end());
    return whole;
  }
};

DeflateSource source_of(const Shape& shape) {
  DeflateSource source;
  source.record_bytes = shape.record_bytes;
  source.records = shape.records;
  source.read = [shape](std::size_t first, std::size_t count, std::uint8_t* out) {
    EXPECT_GT(count, 0u);
    EXPECT_LE(first + count, shape.records) << "a read past the last record";
    for (std::size_t i = 0; i < count * shape.record_bytes; ++i) out[i] = byte_at(first * shape.record_bytes + i);
  };
  return source;
}

Deflated deflate(const Shape& shape, int threads) {
  Deflated out;
  out.failure = said(deflate_in_blocks(source_of(shape), threads, [&out](const std::uint8_t* bytes, std::size_t size) -> consoleart::Status {
    out.pieces.emplace_back(bytes, bytes + size);
    return {};
  }));
  return out;
}

// The stream inflated by zlib, which checks its header and checksum; empty with a note on failure.
std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::size_t expected_size) {
  std::vector<std::uint8_t> out(expected_size + 1);
  uLongf size = static_cast<uLongf>(out.size());
  const int result = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
  EXPECT_EQ(result, Z_OK) << "zlib refused the stream";
  out.resize(result == Z_OK ? size : 0);
  return out;
}

TEST(Deflate, EveryThreadCountGivesTheSameStreamThatInflatesBackToTheSource) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::size_t size = shape.record_bytes * shape.records;
    const Deflated one = deflate(shape, 1);
    ASSERT_EQ(one.failure, "");
    ASSERT_FALSE(one.pieces.empty());
    if (shape.records == 0) {
      EXPECT_EQ(one.pieces.size(), 1u);
    }
    for (const auto& piece : one.pieces) EXPECT_FALSE(piece.empty());
    const std::vector<std::uint8_t> stream = one.stream();
    const std::vector<std::uint8_t> back = inflated(stream, size);
    ASSERT_EQ(back.size(), size);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; ++i) wrong += back[i] == byte_at(i) ? 0 : 1;
    EXPECT_EQ(wrong, 0u);
    for (const int threads : {2, 3, 8, 0}) {
      const Deflated many = deflate(shape, threads);
      EXPECT_EQ(many.failure, "") << threads << " threads";
      EXPECT_EQ(many.pieces, one.pieces) << threads << " threads";
    }
  }
}

// Rows of a picture of character cells: 80 cells of 4 bytes a row (and the filter byte), 16 rows
// a row of cells, each cell one of a few glyphs whose rows repeat, in one of 16 x 16 colour pairs.
std::uint8_t cell_byte_at(std::size_t i) {
  constexpr std::size_t row_bytes = 321;
  const std::size_t row = i / row_bytes;
  const std::size_t column = i % row_bytes;
  if (column == 0) return 0;
  const std::size_t cell = (column - 1) / 4;
  const std::size_t seed = (row / 16 * 80 + cell) * 2654435761u >> 5;
  const std::uint8_t glyph_rows[4][4] = {{0x00, 0xff, 0x00, 0xff}, {0x0f, 0x0f, 0xf0, 0xf0}, {0xff, 0xff, 0xff, 0xff},
                                         {0x18, 0x3c, 0x7e, 0x18}};
  const std::uint8_t bits = glyph_rows[seed % 4][row % 4];
  const unsigned fg = seed / 4 % 16;
  const unsigned bg = seed / 64 % 16;
  const unsigned pixel = (column - 1) % 4 * 2;
  const unsigned high = (bits >> (7 - pixel) & 1) ? fg : bg;
  const unsigned low = (bits >> (6 - pixel) & 1) ? fg : bg;
  return static_cast<std::uint8_t>(high << 4 | low);
}

// The pieces reach back into each other and their codes run across them: a picture deflated in
// many pieces is no longer than zlib's own stream of the whole at its default level, and not as
// long as pieces deflated apart would be.
TEST(Deflate, ManyPiecesCompressAsOneStream) {
  constexpr std::size_t row_bytes = 321;
  constexpr std::size_t rows = 16 * 100;
  std::vector<std::uint8_t> picture(row_bytes * rows);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = cell_byte_at(i);
  std::vector<std::uint8_t> whole(compressBound(static_cast<uLong>(picture.size())));
  uLongf whole_size = static_cast<uLongf>(whole.size());
  ASSERT_EQ(compress2(whole.data(), &whole_size, picture.data(), static_cast<uLong>(picture.size()), 6), Z_OK);
  DeflateSource source;
  source.record_bytes = row_bytes;
  source.records = rows;
  source.period = 16;
  source.read = [&picture](std::size_t first, std::size_t count, std::uint8_t* out) {
    std::memcpy(out, picture.data() + first * row_bytes, count * row_bytes);
  };
  std::vector<std::uint8_t> stream;
  ASSERT_EQ(said(deflate_in_blocks(source, 3,
                                   [&stream](const std::uint8_t* bytes, std::size_t size) -> consoleart::Status {
                                     stream.insert(stream.end(), bytes, bytes + size);
                                     return {};
                                   })),
            "");
  EXPECT_EQ(inflated(stream, picture.size()), picture);
  EXPECT_LE(stream.size(), whole_size);
}

// Bytes at the edges of the format: one byte value only (matches of 258 at distance 1, a table of
// one code), noise (literals dearer than the fixed codes), frequencies that grow as Fibonacci's
// numbers (a Huffman tree deeper than the 15 bits deflate allows), and a block repeated exactly
// at the window's 32768 bytes and one byte beyond it.
std::vector<std::uint8_t> edge_bytes(const std::string& kind) {
  std::vector<std::uint8_t> out;
  std::uint32_t random = 12345;
  const auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(random >> 16);
  };
  if (kind == "one byte value") out.assign(1 << 20, 7);
  if (kind == "noise") {
    for (int i = 0; i < (1 << 19); ++i) out.push_back(next());
  }
  if (kind == "fibonacci frequencies") {
    std::uint64_t a = 1, b = 1;
    for (int symbol = 0; symbol < 24; ++symbol) {
      for (std::uint64_t i = 0; i < a; ++i) out.push_back(static_cast<std::uint8_t>(symbol * 10));
      const std::uint64_t c = a + b;
      a = b;
      b = c;
    }
    // Scattered, so that they stay literals.
    for (std::size_t i = out.size() - 1; i > 0; --i) std::swap(out[i], out[(static_cast<std::size_t>(next()) << 8 | next()) % (i + 1)]);
  }
  if (kind == "repeats 32768 and 32769 apart") {
    for (int i = 0; i < 32768; ++i) out.push_back(next());
    const std::vector<std::uint8_t> first(out);
    out.insert(out.end(), first.begin(), first.end());
    out.push_back(next());
    out.insert(out.end(), first.begin(), first.end());
  }
  return out;
}

TEST(Deflate, TheFormatsEdgesInflateBack) {
  for (const char* kind : {"one byte value", "noise", "fibonacci frequencies", "repeats 32768 and 32769 apart"}) {
    SCOPED_TRACE(kind);
    const std::vector<std::uint8_t> bytes = edge_bytes(kind);
    for (const std::size_t record_bytes : {std::size_t{1}, std::size_t{4099}}) {
      DeflateSource source;
      source.record_bytes = record_bytes;
      source.records = bytes.size() / record_bytes;
      source.period = 3;
      source.read = [&bytes, record_bytes](std::size_t first, std::size_t count, std::uint8_t* out) {
        std::memcpy(out, bytes.data() + first * record_bytes, count * record_bytes);
      };
      std::vector<std::uint8_t> stream;
      ASSERT_EQ(said(deflate_in_blocks(source, 2,
                                       [&stream](const std::uint8_t* piece, std::size_t size) -> consoleart::Status {
                                         stream.insert(stream.end(), piece, piece + size);
                                         return {};
                                       })),
                "");
      const std::vector<std::uint8_t> expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(source.records * record_bytes));
      EXPECT_EQ(inflated(stream, expected.size()), expected) << record_bytes << "-byte records";
      // Noise may grow by its block headers, never by more than the fixed codes' ninth bit.
      EXPECT_LE(stream.size(), expected.size() * 9 / 8 + 64) << record_bytes << "-byte records";
    }
  }
}

// A run of one byte across rows is matched at distance 1, whose codes have no extra bits, and
// not at a row's distance, which costs 5 to 9 more bits every 258 bytes: within 5 % of zlib's
// default level (a blank picture of 80 x 2000 cells, whose bytes were 3.5 times zlib's before).
TEST(Deflate, ARunOfOneByteAcrossRowsIsAsShortAsZlibs) {
  struct Run {
    const char* name;
    std::uint8_t byte;
    std::size_t record_bytes;
    std::size_t records;
    std::size_t period;
  };
  const Run runs[] = {
      {"zero bytes, rows of 321 (4-bit, 80 cells)", 0, 321, 15584, 16},
      {"zero bytes, rows of 81 (1-bit, 80 cells)", 0, 81, 32000, 16},
      {"0xaa bytes, rows of 161, cells 8 rows high", 0xaa, 161, 16000, 8},
      {"one-byte records", 7, 1, 3000000, 1},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const std::vector<std::uint8_t> bytes(run.record_bytes * run.records, run.byte);
    std::vector<std::uint8_t> zlib_stream(compressBound(static_cast<uLong>(bytes.size())));
    uLongf zlib_size = static_cast<uLongf>(zlib_stream.size());
    ASSERT_EQ(compress2(zlib_stream.data(), &zlib_size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    DeflateSource source;
    source.record_bytes = run.record_bytes;
    source.records = run.records;
    source.period = run.period;
    source.read = [&run](std::size_t, std::size_t count, std::uint8_t* out) {
      std::memset(out, run.byte, count * run.record_bytes);
    };
    std::vector<std::uint8_t> stream;
    ASSERT_EQ(said(deflate_in_blocks(source, 2,
                                     [&stream](const std::uint8_t* piece, std::size_t size) -> consoleart::Status {
                                       stream.insert(stream.end(), piece, piece + size);
                                       return {};
                                     })),
              "");
    EXPECT_EQ(inflated(stream, bytes.size()), bytes);
    EXPECT_LE(stream.size(), zlib_size * 105 / 100) << "zlib: " << zlib_size;
  }
}

TEST(Deflate, ARefusedPieceStopsTheDeflateWithItsError) {
  const Shape shape{"many blocks", 1024, 3000};
  for (const int threads : {1, 3}) {
    for (const std::size_t taken : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(taken) + " pieces taken");
      std::size_t offered = 0;
      const consoleart::Status deflated =
          deflate_in_blocks(source_of(shape), threads, [&offered, taken](const std::uint8_t*, std::size_t) -> consoleart::Status {
            if (offered++ < taken) return consoleart::Status{};
            return consoleart::Status{consoleart::failure(consoleart::Why::output, std::strerror(ENOSPC))};
          });
      EXPECT_EQ(said(deflated), std::strerror(ENOSPC));
      EXPECT_EQ(deflated.reason().why, consoleart::Why::output);
      EXPECT_EQ(offered, taken + 1) << "pieces offered after the refusal";
    }
  }
}

}  // namespace
}  // namespace glyph2png
