// Rows of pixels deflated into one zlib stream, matched in pieces on several threads.
#include "deflate.hpp"

#include "big_endian.hpp"

#include <sched.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace glyph2png {
namespace {

// A source is cut into about this many pieces, each of this many bytes at the least and at the
// most: small sources still spread over the threads, large ones hold little memory per piece. The
// cut depends on the source alone, so every byte of the stream does too, and never the number of
// threads.
constexpr std::size_t pieces_per_source = 32;
constexpr std::size_t smallest_piece_bytes = 64 * 1024;
constexpr std::size_t largest_piece_bytes = 256 * 1024;
constexpr unsigned largest_thread_count = 8;
// Pieces matched and waiting to be coded, per thread: bounds the memory held.
constexpr std::size_t pieces_ahead_per_thread = 2;

// Deflate's window, and the matches it codes: shorter ones are rarely cheaper than their literals.
constexpr std::size_t window_bytes = 32768;
constexpr int shortest_match = 3;  // bytes
// A match of the shortest length is worth its codes only this near.
constexpr int farthest_shortest_match = 4096;  // bytes
constexpr int longest_match = 258;  // bytes
// The distances whose codes carry no extra bits: 1 to 4.
constexpr int nearest_distances = 4;
// The most recent positions whose next three bytes hash alike, this many for each hash, looked
// through from the newest, in a table of 512 KiB. Eight in place of four take random cells 0.4 %
// fewer bytes for 20 % more of the whole conversion's processor time (and a third more on ANSI
// art of long rows), which the bytes do not earn.
constexpr int hash_bits = 15;
constexpr int bucket_size = 4;
// The most recent positions whose next far_key_bytes bytes hash alike: a repeat shifted along the
// row (a colour chart's rows of cells, each a few cells on) is out of reach of the rows above, and
// the recent places of three bytes are all within the last row's own repeats. 24 bytes found the
// most on the examples (a 16-byte key 1 to 6 % less, an 8-byte one little); a table of 32 KiB
// (2^12 hashes) found as much as one of 128 KiB for a tenth less time, which stays in the cache.
// It costs random cells about 15 % more matching time for no byte.
constexpr int far_key_bytes = 24;
constexpr int far_hash_bits = 12;
constexpr int far_bucket_size = 2;
static_assert(far_key_bytes % 8 == 0, "the far key is hashed eight bytes at a time");
// How far ahead of an insertion its places are fetched.
constexpr std::size_t prefetch_ahead = 8;  // bytes
// The same after a literal, whose next place is looked up at once.
constexpr std::size_t literal_prefetch_ahead = 2;  // bytes
// About one token for so many bytes, for the tokens' first reservation.
constexpr std::size_t bytes_per_token_guess = 4;
// The rows above looked at for matches, at most: of the nearest rows_weighed, those most often
// alike in a sample of the words every row_sample_step bytes (the rows above, all weighed, cost
// time at every place for rows rarely alike).
constexpr std::size_t rows_looked_at = 8;
constexpr std::size_t rows_weighed = 64;
constexpr std::size_t row_sample_step = 48;  // bytes
// A match at least this long is taken at once, without looking whether the next byte starts a
// longer one.
constexpr int lazy_enough = 32;  // bytes
// Matches and literals coded with one pair of Huffman tables.
constexpr std::size_t tokens_per_block = 32768;
// The rough price of a match's two codes, before their extra bits: about 6 bits for its length
// code and 5 for its distance code in the blocks of console art.
constexpr int length_code_price = 6;    // bits
constexpr int distance_code_price = 5;  // bits
// A literal's price: the bytes' entropy, from every literal_sample_step-th byte, within these.
constexpr std::size_t literal_sample_step = 4;  // bytes
constexpr int cheapest_literal = 2;             // bits
constexpr int dearest_literal = 8;              // bits

// ---- Deflate's alphabets (RFC 1951, 3.2.5) ----

constexpr int litlen_symbols = 286;
constexpr int distance_symbols = 30;
constexpr int end_of_block = 256;
constexpr int first_length_symbol = 257;
constexpr int length_codes = 29;
constexpr int longest_code = 15;  // bits
constexpr int length_code_symbols = 19;
constexpr int longest_length_code = 7;  // bits
// The fixed tables' literal/length codes: 0-143 8 bits, 144-255 9, 256-279 7, 280-287 8; every
// distance code 5 bits.
constexpr int fixed_litlen_symbols = 288;
constexpr int fixed_nine_bit_first = 144;
constexpr int fixed_seven_bit_first = 256;
constexpr int fixed_eight_bit_again = 280;
constexpr int fixed_distance_bits = 5;
// The code-length code's repeats (RFC 1951, 3.2.7): the length before 3 to 6 times (2 extra
// bits), zero 3 to 10 times (3 extra bits), zero 11 to 138 times (7 extra bits).
constexpr int repeat_previous = 16;
constexpr int repeat_zero = 17;
constexpr int repeat_zero_long = 18;
constexpr std::size_t fewest_repeats = 3;
constexpr std::size_t most_previous_repeats = 6;
constexpr std::size_t fewest_long_zero_repeats = 11;
constexpr std::size_t most_zero_repeats = 138;
constexpr int repeat_previous_extra = 2;   // bits
constexpr int repeat_zero_extra = 3;       // bits
constexpr int repeat_zero_long_extra = 7;  // bits
// A dynamic block's header: final flag and type (3 bits), the three counts (5, 5 and 4 bits), each
// code-length code's length (3 bits).
constexpr int block_header_bits = 3;
constexpr int block_type_bits = 2;
constexpr std::uint32_t fixed_block = 1;
constexpr std::uint32_t dynamic_block = 2;
constexpr int litlen_count_bits = 5;
constexpr int distance_count_bits = 5;
constexpr int length_code_count_bits = 4;
constexpr int dynamic_counts_bits = litlen_count_bits + distance_count_bits + length_code_count_bits;
constexpr int length_code_length_bits = 3;
constexpr int fewest_length_codes_sent = 4;
// The distances below this are looked up one by one, those beyond by their high bits.
constexpr int distances_one_by_one = 256;
constexpr int distance_high_shift = 7;

constexpr std::uint16_t length_base[length_codes] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t length_extra[length_codes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t distance_base[distance_symbols] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::uint8_t distance_extra[distance_symbols] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the lengths of the code-length code are sent in.
constexpr std::uint8_t length_code_order[length_code_symbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Alphabets {
  std::array<std::uint8_t, longest_match + 1> length_code{};  // by match length
  // by distance - 1 below distances_one_by_one, then by (distance - 1) >> distance_high_shift
  std::array<std::uint8_t, 2 * distances_one_by_one> distance_code{};
};

constexpr Alphabets make_alphabets() {
  Alphabets a{};
  // Each length code runs up to the next one's base; 258 has a code of its own.
  for (int code = 0; code < length_codes; ++code) {
    const int last = code == length_codes - 1 ? longest_match : length_base[code + 1] - 1;
    for (int length = length_base[code]; length <= last; ++length) a.length_code[length] = static_cast<std::uint8_t>(code);
  }
  for (int code = 0; code < distance_symbols; ++code) {
    const int first = distance_base[code] - 1;
    const int last = first + (1 << distance_extra[code]) - 1;
    for (int d = first; d <= last; ++d) {
      if (d < distances_one_by_one) {
        a.distance_code[d] = static_cast<std::uint8_t>(code);
      } else {
        a.distance_code[distances_one_by_one + (d >> distance_high_shift)] = static_cast<std::uint8_t>(code);
      }
    }
  }
  return a;
}

constexpr Alphabets alphabets = make_alphabets();

int distance_code_of(int distance) {
  const int d = distance - 1;
  return d < distances_one_by_one ? alphabets.distance_code[d]
                                 : alphabets.distance_code[distances_one_by_one + (d >> distance_high_shift)];
}

// A literal (distance 0) or a match.
struct Token {
  std::uint16_t value;  // the literal byte, or the match's length
  std::uint16_t distance;
};

// ---- Bits, least significant first ----

class BitWriter {
 public:
  // count at most 32
  void put(std::uint32_t bits, int count) {
    held_ |= static_cast<std::uint64_t>(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const std::uint32_t word = static_cast<std::uint32_t>(held_);
      const std::uint8_t b[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                 static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
      bytes_.insert(bytes_.end(), b, b + 4);
      held_ >>= 32;
      filled_ -= 32;
    }
  }

  // The whole bytes written since the last take; the bits of a partly filled byte stay.
  std::vector<std::uint8_t> take_whole_bytes() {
    while (filled_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(held_));
      held_ >>= 8;
      filled_ -= 8;
    }
    std::vector<std::uint8_t> out;
    out.swap(bytes_);
    return out;
  }

  // Every byte written since the last take, the last one filled with zero bits.
  std::vector<std::uint8_t> take() {
    if (filled_ > 0) put(0, (8 - filled_ % 8) % 8);
    return take_whole_bytes();
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t held_ = 0;
  int filled_ = 0;
};

// ---- Huffman codes ----

// The shortest code lengths, none longer than limit, for the frequencies (package-merge). Symbols
// of frequency 0 get no code; two symbols at least must have one.
void limited_lengths(const std::uint32_t* frequency, int symbols, int limit, std::uint8_t* lengths) {
  std::fill(lengths, lengths + symbols, std::uint8_t{0});
  struct Item {
    std::uint64_t weight;
    int leaf;  // the symbol, or -1 for a package of the items left and right
    int left;
    int right;
  };
  std::vector<Item> items;
  for (int s = 0; s < symbols; ++s) {
    if (frequency[s] > 0) items.push_back({frequency[s], s, -1, -1});
  }
  const int leaves = static_cast<int>(items.size());
  if (leaves == 0) return;
  if (leaves == 1) {
    lengths[items[0].leaf] = 1;
    return;
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.weight < b.weight; });
  items.reserve(static_cast<std::size_t>(leaves) * static_cast<std::size_t>(limit) + 1);
  std::vector<int> list(static_cast<std::size_t>(leaves));
  for (int i = 0; i < leaves; ++i) list[static_cast<std::size_t>(i)] = i;
  std::vector<int> merged;
  for (int level = 1; level < limit; ++level) {
    merged.clear();
    int leaf = 0;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
      const Item package{items[static_cast<std::size_t>(list[i])].weight + items[static_cast<std::size_t>(list[i + 1])].weight,
                         -1, list[i], list[i + 1]};
      while (leaf < leaves && items[static_cast<std::size_t>(leaf)].weight <= package.weight) merged.push_back(leaf++);
      items.push_back(package);
      merged.push_back(static_cast<int>(items.size()) - 1);
    }
    while (leaf < leaves) merged.push_back(leaf++);
    list.swap(merged);
  }
  // Each time a symbol's leaf is among the first 2n - 2 items, its code is a bit longer.
  std::vector<int> stack;
  for (int i = 0; i < 2 * leaves - 2; ++i) {
    stack.push_back(list[static_cast<std::size_t>(i)]);
    while (!stack.empty()) {
      const Item& item = items[static_cast<std::size_t>(stack.back())];
      stack.pop_back();
      if (item.leaf >= 0) {
        ++lengths[item.leaf];
      } else {
        stack.push_back(item.left);
        stack.push_back(item.right);
      }
    }
  }
}

// The canonical codes of the lengths (RFC 1951, 3.2.2), bit-reversed for writing first bit first.
void canonical_codes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
  int count[longest_code + 1] = {};
  for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  int next[longest_code + 2] = {};
  int code = 0;
  for (int bits = 1; bits <= longest_code; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < symbols; ++s) {
    const int length = lengths[s];
    if (length == 0) {
      codes[s] = 0;
      continue;
    }
    unsigned value = static_cast<unsigned>(next[length]++);
    unsigned reversed = 0;
    for (int b = 0; b < length; ++b) {
      reversed = reversed << 1 | (value & 1);
      value >>= 1;
    }
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// At least two symbols get a code, as the deflate format asks of every table.
void give_two_codes(std::uint32_t* frequency, int symbols) {
  int used = 0;
  for (int s = 0; s < symbols; ++s) used += frequency[s] > 0 ? 1 : 0;
  for (int s = 0; s < symbols && used < 2; ++s) {
    if (frequency[s] == 0) {
      frequency[s] = 1;
      ++used;
    }
  }
}

struct Table {
  std::array<std::uint8_t, fixed_litlen_symbols> length{};
  std::array<std::uint16_t, fixed_litlen_symbols> code{};
};

struct FixedTables {
  Table litlen;
  Table distance;
};

FixedTables make_fixed_tables() {
  FixedTables fixed;
  for (int s = 0; s < fixed_litlen_symbols; ++s) {
    fixed.litlen.length[s] = s < fixed_nine_bit_first ? 8 : s < fixed_seven_bit_first ? 9 : s < fixed_eight_bit_again ? 7 : 8;
  }
  canonical_codes(fixed.litlen.length.data(), fixed_litlen_symbols, fixed.litlen.code.data());
  for (int s = 0; s < distance_symbols; ++s) fixed.distance.length[s] = fixed_distance_bits;
  canonical_codes(fixed.distance.length.data(), distance_symbols, fixed.distance.code.data());
  return fixed;
}

const FixedTables& fixed_tables() {
  static const FixedTables tables = make_fixed_tables();
  return tables;
}

// ---- Blocks ----

// The extra bits after a code-length code: a repeat's count.
int repeat_extra_bits(int symbol) {
  return symbol == repeat_previous    ? repeat_previous_extra
         : symbol == repeat_zero      ? repeat_zero_extra
         : symbol == repeat_zero_long ? repeat_zero_long_extra
                                      : 0;
}

// One block of tokens, with dynamic tables or deflate's fixed ones, whichever is shorter.
void write_block(const Token* tokens, std::size_t count, bool final_block, BitWriter& out) {
  std::uint32_t litlen_frequency[litlen_symbols] = {};
  std::uint32_t distance_frequency[distance_symbols] = {};
  for (std::size_t i = 0; i < count; ++i) {
    const Token t = tokens[i];
    if (t.distance == 0) {
      ++litlen_frequency[t.value];
    } else {
      ++litlen_frequency[first_length_symbol + alphabets.length_code[t.value]];
      ++distance_frequency[distance_code_of(t.distance)];
    }
  }
  litlen_frequency[end_of_block] = 1;
  std::uint32_t extra_bits = 0;
  for (int c = 0; c < length_codes; ++c) extra_bits += litlen_frequency[first_length_symbol + c] * length_extra[c];
  for (int c = 0; c < distance_symbols; ++c) extra_bits += distance_frequency[c] * distance_extra[c];

  give_two_codes(litlen_frequency, litlen_symbols);
  give_two_codes(distance_frequency, distance_symbols);
  Table litlen;
  Table distance;
  limited_lengths(litlen_frequency, litlen_symbols, longest_code, litlen.length.data());
  limited_lengths(distance_frequency, distance_symbols, longest_code, distance.length.data());
  int litlen_count = litlen_symbols;
  while (litlen_count > first_length_symbol && litlen.length[static_cast<std::size_t>(litlen_count) - 1] == 0) --litlen_count;
  int distance_count = distance_symbols;
  while (distance_count > 1 && distance.length[static_cast<std::size_t>(distance_count) - 1] == 0) --distance_count;

  // The lengths of both tables as one run-length coded sequence (RFC 1951, 3.2.7).
  std::vector<std::uint8_t> lengths(litlen.length.begin(), litlen.length.begin() + litlen_count);
  lengths.insert(lengths.end(), distance.length.begin(), distance.length.begin() + distance_count);
  struct Run {
    std::uint8_t symbol;
    std::uint8_t extra;
  };
  std::vector<Run> runs;
  std::uint32_t length_code_frequency[length_code_symbols] = {};
  for (std::size_t i = 0; i < lengths.size();) {
    const std::uint8_t length = lengths[i];
    std::size_t same = 1;
    while (i + same < lengths.size() && lengths[i + same] == length) ++same;
    std::size_t left = same;
    if (length == 0) {
      while (left >= fewest_long_zero_repeats) {
        const std::size_t n = std::min(left, most_zero_repeats);
        runs.push_back({repeat_zero_long, static_cast<std::uint8_t>(n - fewest_long_zero_repeats)});
        left -= n;
      }
      if (left >= fewest_repeats) {
        runs.push_back({repeat_zero, static_cast<std::uint8_t>(left - fewest_repeats)});
        left = 0;
      }
    } else {
      runs.push_back({length, 0});
      --left;
      while (left >= fewest_repeats) {
        const std::size_t n = std::min(left, most_previous_repeats);
        runs.push_back({repeat_previous, static_cast<std::uint8_t>(n - fewest_repeats)});
        left -= n;
      }
    }
    for (; left > 0; --left) runs.push_back({length, 0});
    i += same;
  }
  for (const Run& run : runs) ++length_code_frequency[run.symbol];
  give_two_codes(length_code_frequency, length_code_symbols);
  std::uint8_t length_code_length[length_code_symbols];
  std::uint16_t length_code_code[length_code_symbols];
  limited_lengths(length_code_frequency, length_code_symbols, longest_length_code, length_code_length);
  canonical_codes(length_code_length, length_code_symbols, length_code_code);
  int length_code_count = length_code_symbols;
  while (length_code_count > fewest_length_codes_sent && length_code_length[length_code_order[length_code_count - 1]] == 0) {
    --length_code_count;
  }

  std::uint64_t dynamic_bits = block_header_bits + dynamic_counts_bits +
                               length_code_length_bits * static_cast<std::uint64_t>(length_code_count) + extra_bits;
  for (const Run& run : runs) dynamic_bits += length_code_length[run.symbol] + repeat_extra_bits(run.symbol);
  const FixedTables& fixed = fixed_tables();
  std::uint64_t fixed_bits = block_header_bits + extra_bits;
  for (int s = 0; s < litlen_symbols; ++s) {
    dynamic_bits += static_cast<std::uint64_t>(litlen_frequency[s]) * litlen.length[static_cast<std::size_t>(s)];
    fixed_bits += static_cast<std::uint64_t>(litlen_frequency[s]) * fixed.litlen.length[static_cast<std::size_t>(s)];
  }
  for (int s = 0; s < distance_symbols; ++s) {
    dynamic_bits += static_cast<std::uint64_t>(distance_frequency[s]) * distance.length[static_cast<std::size_t>(s)];
    fixed_bits += static_cast<std::uint64_t>(distance_frequency[s]) * fixed_distance_bits;
  }

  const Table* use_litlen = &fixed.litlen;
  const Table* use_distance = &fixed.distance;
  if (dynamic_bits < fixed_bits) {
    canonical_codes(litlen.length.data(), litlen_symbols, litlen.code.data());
    canonical_codes(distance.length.data(), distance_symbols, distance.code.data());
    out.put(final_block ? 1 : 0, 1);
    out.put(dynamic_block, block_type_bits);
    out.put(static_cast<std::uint32_t>(litlen_count - first_length_symbol), litlen_count_bits);
    out.put(static_cast<std::uint32_t>(distance_count - 1), distance_count_bits);
    out.put(static_cast<std::uint32_t>(length_code_count - fewest_length_codes_sent), length_code_count_bits);
    for (int i = 0; i < length_code_count; ++i) out.put(length_code_length[length_code_order[i]], length_code_length_bits);
    for (const Run& run : runs) {
      out.put(length_code_code[run.symbol], length_code_length[run.symbol]);
      if (repeat_extra_bits(run.symbol) > 0) out.put(run.extra, repeat_extra_bits(run.symbol));
    }
    use_litlen = &litlen;
    use_distance = &distance;
  } else {
    out.put(final_block ? 1 : 0, 1);
    out.put(fixed_block, block_type_bits);
  }
  const Table& l = *use_litlen;
  const Table& d = *use_distance;
  for (std::size_t i = 0; i < count; ++i) {
    const Token t = tokens[i];
    if (t.distance == 0) {
      out.put(l.code[t.value], l.length[t.value]);
      continue;
    }
    const int lc = alphabets.length_code[t.value];
    out.put(l.code[static_cast<std::size_t>(first_length_symbol + lc)], l.length[static_cast<std::size_t>(first_length_symbol + lc)]);
    if (length_extra[lc] > 0) out.put(static_cast<std::uint32_t>(t.value - length_base[lc]), length_extra[lc]);
    const int dc = distance_code_of(t.distance);
    out.put(d.code[static_cast<std::size_t>(dc)], d.length[static_cast<std::size_t>(dc)]);
    if (distance_extra[dc] > 0) out.put(static_cast<std::uint32_t>(t.distance - distance_base[dc]), distance_extra[dc]);
  }
  out.put(l.code[end_of_block], l.length[end_of_block]);
}

// ---- Matches ----

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The next three bytes, as a match's start compares them.
std::uint32_t start_of(const std::uint8_t* p) { return load32(p) & 0xFFFFFFu; }

// How many bytes a and b have the same, up to limit.
int same_bytes(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    const std::uint64_t differ = load64(a + n) ^ load64(b + n);
    if (differ != 0) return n + __builtin_ctzll(differ) / 8;
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

struct Match {
  int length = 0;
  int distance = 0;
};

// What a match saves against its literals, in bits, by a rough price of each code: a literal the
// bytes' own entropy (see literal_price_of), a length or distance code length_code_price and
// distance_code_price bits and their extra bits. Among matches, a shorter one nearer can be the
// better buy.
int saving(int length, int distance, int literal_price) {
  const int lc = alphabets.length_code[length];
  const int dc = distance_code_of(distance);
  return length * literal_price - (length_extra[lc] + length_code_price + distance_extra[dc] + distance_code_price);
}

// The bits a literal of these bytes costs, about: their entropy, rounded, within cheapest_literal
// and dearest_literal, by a sample of every literal_sample_step-th byte.
int literal_price_of(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint32_t, 256> count{};
  std::size_t sampled = 0;
  for (std::size_t i = 0; i < size; i += literal_sample_step, ++sampled) ++count[data[i]];
  double bits = 0;
  for (const std::uint32_t c : count) {
    if (c > 0) bits -= static_cast<double>(c) * std::log2(static_cast<double>(c) / static_cast<double>(sampled));
  }
  const int price = sampled > 0 ? static_cast<int>(bits / static_cast<double>(sampled) + 0.5) : dearest_literal;
  return std::clamp(price, cheapest_literal, dearest_literal);
}

// The matches of bytes [start, size) of data, whose first start bytes are what came before: the
// same place in the rows above (row_distances, nearest first), recent positions with the same
// next three bytes, and recent positions with the same next far_key_bytes.
// The places of recent bytes by their hashes, kept by a thread from piece to piece: each piece's
// places are stored above the base of its own, so that every place of an earlier piece reads as
// none and the table is not cleared for each (its half a megabyte, written again for every piece
// of 64 to 256 KiB, was 7 % of the processor time of the benchmark's art corpus in one call).
struct RecentPlaces {
  std::vector<std::uint32_t> slots;  // place + 1 + the piece's base; the base or below: none
  std::uint32_t next_base = 0;
};

class MatchFinder {
 public:
  // recent: the table to use, whatever it held; a thread's pieces use one, which saves the
  // system's mapping and clearing of fresh memory for each.
  MatchFinder(const std::uint8_t* data, std::size_t size, std::size_t start, const std::vector<int>& row_distances,
              RecentPlaces& recent)
      : data_(data),
        size_(size),
        rows_(row_distances),
        literal_price_(literal_price_of(data + start, size - start)),
        recent_(recent.slots) {
    constexpr std::size_t slot_count = far_table_at + (std::size_t{far_bucket_size} << far_hash_bits);
    if (recent_.size() != slot_count || recent.next_base > UINT32_MAX - size - 1) {
      recent_.assign(slot_count, 0);
      recent.next_base = 0;
    }
    base_ = recent.next_base;
    recent.next_base = static_cast<std::uint32_t>(base_ + size + 1);
  }

  // Asks the processor for p's places ahead of their use: a hash's places are anywhere in the
  // table, and waiting for them is much of the time otherwise.
  void prefetch(std::size_t p) const {
    if (p + sizeof(std::uint32_t) <= size_) __builtin_prefetch(recent_.data() + hash(p) * bucket_size, 1);
  }

  void insert(std::size_t p) {
    if (p + sizeof(std::uint32_t) > size_) return;
    std::uint32_t* bucket = recent_.data() + hash(p) * bucket_size;
    for (int i = bucket_size - 1; i > 0; --i) bucket[i] = bucket[i - 1];
    bucket[0] = slot_of(p);
    if (p + far_key_bytes > size_) return;
    std::uint32_t* far = recent_.data() + far_table_at + far_hash(p) * far_bucket_size;
    for (int i = far_bucket_size - 1; i > 0; --i) far[i] = far[i - 1];
    far[0] = slot_of(p);
  }

  // The match at p that saves the most; a length below shortest_match when there is none.
  Match best(std::size_t p) const {
    Match best;
    if (p + sizeof(std::uint32_t) > size_) return best;
    int best_saving = 0;
    const int limit = static_cast<int>(std::min<std::size_t>(longest_match, size_ - p));
    const std::uint8_t* here = data_ + p;
    const std::uint32_t first = start_of(here);
    const auto consider = [&](const std::uint8_t* there, int distance) {
      // A candidate must beat the best so far: at the least as long as that saving asks, which one
      // byte tells before the whole compare.
      if (best.length > 0) {
        const int needed =
            (best_saving + length_code_price + distance_extra[distance_code_of(distance)] + distance_code_price) /
                literal_price_ +
            1;
        if (needed > limit || (needed > shortest_match && there[needed - 1] != here[needed - 1])) return false;
      }
      const int length = same_bytes(here, there, limit);
      if (length == shortest_match && distance > farthest_shortest_match) return false;
      const int s = saving(length, distance, literal_price_);
      if (best.length == 0 || s > best_saving) {
        best = {length, distance};
        best_saving = s;
      }
      // A match as long as can be ends the search. One in the rows above still leaves a nearer
      // one as long cheaper, at a distance of no extra bits (a run of one byte costs 2 bits a
      // match at distance 1, and 7 more at a row of 321 bytes): those few are tried first.
      if (best.length < limit) return false;
      for (int near = 1; near <= nearest_distances && distance_extra[distance_code_of(best.distance)] != 0; ++near) {
        if (static_cast<std::size_t>(near) <= p && same_bytes(here, here - near, limit) == limit) best = {limit, near};
      }
      return true;
    };
    // Which candidates start with the same three bytes, found without a branch for each: most do
    // not, and which do is hard to foresee.
    std::uint32_t rows_alike = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const std::size_t distance = static_cast<std::size_t>(rows_[i]);
      const bool reach = distance <= p;
      rows_alike |= static_cast<std::uint32_t>(reach & (start_of(here - (reach ? distance : 0)) == first)) << i;
    }
    const std::uint32_t* bucket = recent_.data() + hash(p) * bucket_size;
    std::uint32_t recent_alike = 0;
    for (int i = 0; i < bucket_size; ++i) {
      const std::size_t q = place_of(bucket[i]);
      const bool reach = (bucket[i] > base_) & (p - q <= window_bytes);
      recent_alike |= static_cast<std::uint32_t>(reach & (start_of(reach ? data_ + q : here) == first)) << i;
    }
    for (; rows_alike != 0; rows_alike &= rows_alike - 1) {
      const int distance = rows_[static_cast<std::size_t>(__builtin_ctz(rows_alike))];
      if (consider(here - distance, distance)) return best;
    }
    for (; recent_alike != 0; recent_alike &= recent_alike - 1) {
      const std::size_t q = place_of(bucket[__builtin_ctz(recent_alike)]);
      if (consider(data_ + q, static_cast<int>(p - q))) return best;
    }
    if (p + far_key_bytes > size_) return best;
    const std::uint32_t* far = recent_.data() + far_table_at + far_hash(p) * far_bucket_size;
    for (int i = 0; i < far_bucket_size && far[i] > base_; ++i) {
      const std::size_t q = place_of(far[i]);
      if (p - q > window_bytes || start_of(data_ + q) != first) continue;
      if (consider(data_ + q, static_cast<int>(p - q))) return best;
    }
    return best;
  }

  // Whether a match of b's length saves more than one of a's one byte later (b found a byte after a).
  bool later_is_better(const Match& a, const Match& b) const {
    return b.length >= shortest_match &&
           saving(b.length, b.distance, literal_price_) - literal_price_ > saving(a.length, a.distance, literal_price_);
  }

 private:
  // Knuth's multiplicative hashes, of 32 and 64 bits.
  std::size_t hash(std::size_t p) const { return start_of(data_ + p) * 2654435761u >> (32 - hash_bits); }
  std::size_t far_hash(std::size_t p) const {
    std::uint64_t h = 0;
    for (int i = 0; i < far_key_bytes; i += static_cast<int>(sizeof(std::uint64_t))) {
      h = (h ^ load64(data_ + p + i)) * 0x9E3779B97F4A7C15ull;
    }
    return static_cast<std::size_t>(h >> (64 - far_hash_bits));
  }

  // The far table follows the recent one in the same memory.
  static constexpr std::size_t far_table_at = std::size_t{bucket_size} << hash_bits;

  std::uint32_t slot_of(std::size_t p) const { return static_cast<std::uint32_t>(base_ + p + 1); }
  // A slot's place; one of an earlier piece (at or below the base) is far out of the window.
  std::size_t place_of(std::uint32_t slot) const { return static_cast<std::uint32_t>(slot - base_ - 1); }

  const std::uint8_t* data_;
  std::size_t size_;
  const std::vector<int>& rows_;
  int literal_price_;
  // bucket_size slots a hash, the newest first, then far_bucket_size a far hash
  std::vector<std::uint32_t>& recent_;
  std::uint32_t base_ = 0;
};

// The tokens of bytes [start, size) of data: the match at each place that saves the most, or its
// literal when the next place starts a better one; a match is taken back over the literals before
// it while they match too.
std::vector<Token> tokens_of(const std::uint8_t* data, std::size_t size, std::size_t start,
                             const std::vector<int>& row_distances) {
  std::vector<Token> tokens;
  tokens.reserve((size - start) / bytes_per_token_guess + 1);
  thread_local RecentPlaces recent;
  MatchFinder finder(data, size, start, row_distances, recent);
  for (std::size_t p = start > window_bytes ? start - window_bytes : 0; p < start; ++p) {
    finder.prefetch(p + prefetch_ahead);
    finder.insert(p);
  }
  std::size_t anchor = start;  // the first byte not yet a token
  std::size_t p = start;
  Match match = finder.best(p);
  while (p < size) {
    if (match.length < shortest_match) {
      finder.prefetch(p + literal_prefetch_ahead);
      finder.insert(p);
      ++p;
      match = finder.best(p);
      continue;
    }
    finder.insert(p);
    if (match.length < lazy_enough) {
      const Match next = finder.best(p + 1);
      if (finder.later_is_better(match, next)) {
        ++p;
        match = next;
        continue;
      }
    }
    const std::size_t distance = static_cast<std::size_t>(match.distance);
    std::size_t from = p;
    while (from > anchor && from > distance && match.length < longest_match && data[from - 1] == data[from - 1 - distance]) {
      --from;
      ++match.length;
    }
    for (; anchor < from; ++anchor) tokens.push_back({data[anchor], 0});
    tokens.push_back({static_cast<std::uint16_t>(match.length), static_cast<std::uint16_t>(match.distance)});
    const std::size_t end = from + static_cast<std::size_t>(match.length);
    for (std::size_t q = p + 1; q < end; ++q) {
      finder.prefetch(q + prefetch_ahead);
      finder.insert(q);
    }
    anchor = p = end;
    match = finder.best(p);
  }
  for (; anchor < size; ++anchor) tokens.push_back({data[anchor], 0});
  return tokens;
}

// ---- Pieces of the stream ----

constexpr std::size_t zlib_header_bytes = 2;

// The zlib stream header (RFC 1950): deflate with a window of 32 KiB, marked as the default
// level's, its check bits making the two bytes a multiple of zlib_header_check.
constexpr unsigned deflate_32k_window = 0x78;
constexpr unsigned default_level_flags = 2u << 6;
constexpr unsigned zlib_header_check = 31;

std::array<std::uint8_t, zlib_header_bytes> zlib_header() {
  const unsigned method = deflate_32k_window;
  unsigned flags = default_level_flags;
  flags += zlib_header_check - (method * 256 + flags) % zlib_header_check;
  return {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(flags)};
}

// One piece of records, as matches and literals.
struct Piece {
  std::vector<Token> tokens;
  uLong adler = 1;
  std::size_t raw_bytes = 0;
  bool done = false;
};

class PieceMatcher {
 public:
  explicit PieceMatcher(const DeflateSource& source)
      : source_(source), records_per_piece_(records_per_piece(source)), row_distances_(row_distances(source)) {}

  std::size_t count() const { return (source_.records + records_per_piece_ - 1) / records_per_piece_; }

  Piece match_piece(std::size_t k) const {
    Piece piece;
    const std::size_t record_bytes = source_.record_bytes;
    const std::size_t first = k * records_per_piece_;
    const std::size_t last = std::min(source_.records, first + records_per_piece_);
    // The records within the window before the piece come first, for matches to reach back into.
    const std::size_t back = std::min(first, (window_bytes + record_bytes - 1) / record_bytes);
    std::vector<std::uint8_t> data((last - first + back) * record_bytes);
    source_.read(first - back, last - first + back, data.data());
    const std::size_t start = back * record_bytes;
    piece.raw_bytes = data.size() - start;
    piece.adler = adler32_z(1, data.data() + start, piece.raw_bytes);
    piece.tokens = tokens_of(data.data(), data.size(), start, rows_alike(data, start));
    return piece;
  }

 private:
  // Of the row distances, those at which the piece's bytes are most often alike, by a sample of
  // four-byte words, nearest first: the others are rarely worth their look at every place.
  std::vector<int> rows_alike(const std::vector<std::uint8_t>& data, std::size_t start) const {
    struct Tally {
      int distance;
      std::size_t alike;
    };
    std::vector<Tally> tallies;
    for (const int distance : row_distances_) {
      Tally tally{distance, 0};
      for (std::size_t p = std::max(start, static_cast<std::size_t>(distance)); p + sizeof(std::uint32_t) <= data.size();
           p += row_sample_step) {
        tally.alike += load32(data.data() + p) == load32(data.data() + p - static_cast<std::size_t>(distance)) ? 1 : 0;
      }
      if (tally.alike > 0) tallies.push_back(tally);
    }
    std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) { return a.alike > b.alike; });
    if (tallies.size() > rows_looked_at) tallies.resize(rows_looked_at);
    std::vector<int> distances;
    for (const Tally& tally : tallies) distances.push_back(tally.distance);
    std::sort(distances.begin(), distances.end());
    return distances;
  }

  static std::size_t records_per_piece(const DeflateSource& source) {
    if (source.records == 0) return 1;
    const std::size_t total = source.record_bytes * source.records;
    const std::size_t bytes = std::clamp(total / pieces_per_source, smallest_piece_bytes, largest_piece_bytes);
    return std::clamp<std::size_t>(bytes / source.record_bytes, 1, source.records);
  }

  // The distances of the same place in the records above that may be worth a look: every one of
  // the nearest period records, then every period-th, within the window, rows_weighed at most.
  static std::vector<int> row_distances(const DeflateSource& source) {
    std::vector<int> distances;
    const std::size_t period = std::max<std::size_t>(1, source.period);
    for (std::size_t k = 1; k * source.record_bytes <= window_bytes && distances.size() < rows_weighed; ++k) {
      if (k <= period || k % period == 0) distances.push_back(static_cast<int>(k * source.record_bytes));
    }
    return distances;
  }

  const DeflateSource& source_;
  std::size_t records_per_piece_;
  std::vector<int> row_distances_;
};

// The processors this process may run on (taskset, a container's cpuset), at least 1.
unsigned processors_to_run_on() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

consoleart::Status deflate_in_blocks(const DeflateSource& source, int thread_count, const DeflatePiece& piece_out) {
  const PieceMatcher matcher(source);
  const std::size_t count = matcher.count();
  unsigned threads = thread_count > 0 ? static_cast<unsigned>(thread_count)
                                      : std::min(largest_thread_count, processors_to_run_on());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  // Two pieces are matched on the calling thread: starting a thread and handing a piece over cost
  // about what a second processor gives back on so little (a 80 x 25 picture of 8 x 16 cells).
  if (count <= 2) threads = 1;

  // The pool: each thread matches the next piece, while no more than so many wait to be coded.
  std::vector<Piece> pieces(count);
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t handed = 0;
  bool stop = false;
  const std::size_t ahead = pieces_ahead_per_thread * threads;
  const auto work = [&] {
    std::unique_lock<std::mutex> held(lock);
    while (true) {
      changed.wait(held, [&] { return stop || next >= count || next < handed + ahead; });
      if (stop || next >= count) return;
      const std::size_t k = next++;
      held.unlock();
      Piece piece = matcher.match_piece(k);
      piece.done = true;
      held.lock();
      pieces[k] = std::move(piece);
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  if (threads > 1) {
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  }

  // The pieces' tokens are coded in order, in blocks that run across pieces; the bytes written so
  // far go out after each piece, the first with the zlib header, the last with the checksum.
  BitWriter out;
  const std::array<std::uint8_t, zlib_header_bytes> header = zlib_header();
  for (const std::uint8_t b : header) out.put(b, 8);
  std::vector<Token> pending;
  uLong adler = 1;
  consoleart::Status written;
  for (std::size_t k = 0; k <= count && written; ++k) {
    const bool last = k == count;
    if (!last) {
      Piece piece;
      if (threads > 1) {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return pieces[k].done; });
        piece = std::move(pieces[k]);
        handed = k + 1;
        changed.notify_all();
      } else {
        piece = matcher.match_piece(k);
      }
      adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.raw_bytes));
      pending.insert(pending.end(), piece.tokens.begin(), piece.tokens.end());
    }
    std::size_t coded = 0;
    while (pending.size() - coded > tokens_per_block || (last && coded < pending.size())) {
      const std::size_t n = std::min(tokens_per_block, pending.size() - coded);
      write_block(pending.data() + coded, n, last && coded + n == pending.size(), out);
      coded += n;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(coded));
    std::vector<std::uint8_t> bytes;
    if (last) {
      // An empty source is one empty final block.
      if (coded == 0) write_block(nullptr, 0, true, out);
      bytes = out.take();
      std::uint8_t trailer[4];
      put_be32(trailer, static_cast<std::uint32_t>(adler));
      bytes.insert(bytes.end(), trailer, trailer + sizeof trailer);
    } else {
      bytes = out.take_whole_bytes();
    }
    if (bytes.empty()) continue;
    written = piece_out(bytes.data(), bytes.size());
  }
  {
    std::lock_guard<std::mutex> held(lock);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
  if (!written) return written;
  return {};
}

}  // namespace glyph2png
