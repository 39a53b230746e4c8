// Our own .asc, .apf and .xp parsers against libtcod's loaders through the trial load.
#include <malloc.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "read_art.hpp"
#include "test_files.hpp"
#include "trial_load.hpp"

namespace consoleart {
namespace {

// A spinning libtcod load costs its whole processor-time limit: the shortest one.
constexpr LoadLimits limits{std::chrono::milliseconds{10'000}, 1, default_load_limits.extra_address_space_bytes,
                            default_load_limits.largest_file_bytes};
// glyph2png's limit at scale 1 with the 8 x 8 glyphs.
constexpr CellLimit png_limit{2048, 2048};

std::vector<TCOD_ConsoleTile> cells_of(const LoadResult& result) {
  if (result.plain_picture != nullptr) return result.plain_picture->tiles;
  if (result.picture != nullptr) return {result.picture->begin(), result.picture->end()};
  return {};
}

// A read through the trial load from no picture (as glyph2png reads), with libtcod's loader of
// the format or ours; with libtcod's, glibc's malloc fills fresh memory with perturb.
Art read_with(const std::string& file, Format format, bool own, int perturb = 0) {
  const Input input = read_input(file, limits.largest_file_bytes);
  const tcod::ConsolePtr no_picture;
  mallopt(M_PERTURB, perturb);
  Art art = read_art(no_picture, input, {loader_of(format, 0, {}, own)}, format, png_limit, limits);
  mallopt(M_PERTURB, 0);
  return art;
}

// The ends where libtcod's loader did not survive the file.
bool libtcod_failed(LoadEnd end) {
  return end == LoadEnd::crashed || end == LoadEnd::timed_out || end == LoadEnd::out_of_memory ||
         end == LoadEnd::failed;
}

struct Tally {
  int same = 0;
  int refused_where_libtcod_fails = 0;
  int unwritten = 0;  // of the same, files where libtcod leaves cells it never wrote
};

std::string said(const Art& art) {
  return reason(art.result, limits) + " | " + (art.result.end == LoadEnd::loaded ? "loaded " : "") +
         std::to_string(art.result.width) + " x " + std::to_string(art.result.height) + " | " + art.warning + " | " +
         std::to_string(cells_of(art.result).size()) + " cells, " + std::to_string(art.transparent_cells.size()) +
         " transparent";
}

int differing_cells(const Art& a, const Art& b) {
  const std::vector<TCOD_ConsoleTile> a_cells = cells_of(a.result);
  const std::vector<TCOD_ConsoleTile> b_cells = cells_of(b.result);
  int differing = 0;
  for (std::size_t i = 0; i < a_cells.size() && i < b_cells.size(); ++i) differing += a_cells[i] != b_cells[i] ? 1 : 0;
  return differing;
}

// Ours gives what libtcod's gives today: the same end in the same words, the same size, warning and
// cells. Where libtcod's crashes, spins, runs out of memory, or gives cells it never wrote (they
// differ between two fillings of fresh memory) that are not what ours gives, ours gives no picture
// and says why.
void expect_same(const std::string& file, Format format, Tally& tally) {
  const Art libtcod = read_with(file, format, false);
  const Art own = read_with(file, format, true);
  EXPECT_EQ(own.result.picture, nullptr);
  if (own.result.end == LoadEnd::out_of_memory && libtcod.result.end == LoadEnd::out_of_memory) {
    ++tally.same;
    return;
  }
  if (!libtcod_failed(libtcod.result.end) && said(own) == said(libtcod) && differing_cells(own, libtcod) == 0) {
    EXPECT_EQ(own.transparent_cells, libtcod.transparent_cells);
    ++tally.same;
    return;
  }
  // A file cut inside a chunk's size or version: libtcod reads on past the end (what it says
  // depends on what its variables held) and gives no picture either.
  if (own.result.reason.why == Why::chunk_cut && libtcod.result.end != LoadEnd::loaded) {
    ++tally.refused_where_libtcod_fails;
    return;
  }
  // A layer of fewer bytes than its cells: libtcod reads on past the end of its buffer, so that
  // what it gives is whatever lies there.
  if (own.result.reason.why == Why::layer_too_short) {
    ++tally.refused_where_libtcod_fails;
    return;
  }
  if (libtcod_failed(libtcod.result.end)) {
    EXPECT_NE(own.result.end, LoadEnd::loaded) << "libtcod: " << reason(libtcod.result, limits);
    EXPECT_FALSE(reason(own.result, limits).empty());
    ++tally.refused_where_libtcod_fails;
    return;
  }
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator fills fresh memory with a byte of its own and ignores M_PERTURB:
  // cells libtcod never wrote cannot be told apart there, and of .apf files only the words and
  // sizes are compared.
  if (format == Format::apf && said(own) == said(libtcod)) {
    ++tally.unwritten;
    return;
  }
#endif
  // Cells libtcod never wrote differ between two fillings of fresh memory: ours gives zero bytes
  // for what libtcod did not write (code 0, black on black), or no picture.
  if (libtcod.result.end == LoadEnd::loaded || libtcod.result.end == LoadEnd::not_a_picture) {
    const Art first = read_with(file, format, false, 0x5a);
    const Art second = read_with(file, format, false, 0xa5);
    if (differing_cells(first, second) > 0) {
      ++tally.unwritten;
      if (own.result.end != LoadEnd::loaded) {
        EXPECT_FALSE(reason(own.result, limits).empty());
        return;
      }
      EXPECT_EQ(said(own), said(libtcod));
      const std::vector<TCOD_ConsoleTile> own_cells = cells_of(own.result);
      const std::vector<TCOD_ConsoleTile> first_cells = cells_of(first.result);
      const std::vector<TCOD_ConsoleTile> second_cells = cells_of(second.result);
      ASSERT_EQ(own_cells.size(), first_cells.size());
      ASSERT_EQ(own_cells.size(), second_cells.size());
      // Byte by byte (code, then each colour's red, green and blue): what libtcod wrote, or zero.
      const auto bytes_of = [](const TCOD_ConsoleTile& cell) {
        return std::vector<int>{cell.ch, cell.fg.r, cell.fg.g, cell.fg.b, cell.bg.r, cell.bg.g, cell.bg.b};
      };
      int wrong = 0;
      for (std::size_t i = 0; i < own_cells.size(); ++i) {
        const std::vector<int> mine = bytes_of(own_cells[i]);
        const std::vector<int> a = bytes_of(first_cells[i]);
        const std::vector<int> b = bytes_of(second_cells[i]);
        for (std::size_t k = 0; k < mine.size(); ++k) wrong += mine[k] != (a[k] == b[k] ? a[k] : 0) ? 1 : 0;
      }
      EXPECT_EQ(wrong, 0);
      return;
    }
  }
  EXPECT_EQ(said(own), said(libtcod));
  EXPECT_EQ(differing_cells(own, libtcod), 0);
}

std::string le(std::int32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xff));
  return bytes;
}

// .asc files written here: versions, sizes as scanf reads them, cut cells, no '#', extra bytes.
std::vector<testing::BrokenFile> written_asc() {
  const std::string cells = "ABCDEFGHIabcdefghiJKLMNOPQRjklmnopqr";
  const auto asc = [&](const std::string& header, const std::string& body) { return header + body; };
  return {
      {"whole.asc", asc("ASCII-Paint v0.3\n2 2\n#", cells)},
      {"cut-cells.asc", asc("ASCII-Paint v0.3\n2 2\n#", cells.substr(0, 20))},
      {"version-0.2.asc", asc("ASCII-Paint v0.2\n2 2\n#", cells)},
      {"version-just-below.asc", asc("ASCII-Paint v0.29999999\n2 2\n#", cells)},
      {"version-just-above.asc", asc("ASCII-Paint v0.30000001\n2 2\n#", cells)},
      {"version-newer.asc", asc("ASCII-Paint v9.5\n2 2\n#", cells)},
      {"version-nan.asc", asc("ASCII-Paint vnan\n2 2\n#", cells)},
      {"version-none.asc", asc("ASCII-Paint vx\n2 2\n#", cells)},
      {"leading-space.asc", asc(" ASCII-Paint v0.3\n2 2\n#", cells)},
      {"hex-and-octal.asc", asc("ASCII-Paint v0.3 0x2 02 junk#", cells)},
      {"one-side.asc", asc("ASCII-Paint v0.3\n2\n#", cells)},
      {"zero.asc", asc("ASCII-Paint v0.3\n0 2\n#", cells)},
      {"negative.asc", asc("ASCII-Paint v0.3\n-2 2\n#", cells)},
      {"overflowing.asc", asc("ASCII-Paint v0.3\n99999999999 2\n#", cells)},
      {"huge.asc", asc("ASCII-Paint v0.3\n5000 5000\n#", cells)},
      {"wide.asc", asc("ASCII-Paint v0.3\n3000 2\n#", cells)},
      {"no-mark.asc", asc("ASCII-Paint v0.3\n1 1\n", cells)},
      {"mark-late.asc", asc("ASCII-Paint v0.3\n2 2\nxx\n\0yy#", cells)},
      {"extra-bytes.asc", asc("ASCII-Paint v0.3\n2 2\n#", cells + "trailing bytes")},
      {"one-by-one.asc", asc("ASCII-Paint v0.3\n1 1\n#", cells)},
      {"nul-in-header.asc", std::string("ASCII-Paint v0.3\n2\0 2\n#", 24) + cells},
  };
}

std::string chunk(const std::string& id, const std::string& data) { return id + le(static_cast<std::int32_t>(data.size())) + data; }
std::string apf_cells(int count, int base) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string{char(base + i), char(10 + i), 20, 30, char(40 + i), 50, 60};
  return bytes;
}
std::string layer(int version, const std::string& data, std::int32_t data_size) {
  const std::string header = version == 1 ? "LAY0" + le(0) + le(0) + le(data_size)
                                          : "LAY0" + le(0) + le(255) + le(255) + le(1) + le(0) + le(data_size);
  return chunk("layr", le(version) + header + data);
}
std::string layer(int cells, int base = 65) { return layer(2, apf_cells(cells, base), cells * 7); }
std::string image(std::int32_t width, std::int32_t height, std::int32_t version = 1) {
  return chunk("imgd", le(version) + le(width) + le(height) + le(0) + le(0));
}
std::string riff(const std::string& body) { return "RIFF" + le(static_cast<std::int32_t>(body.size() + 4)) + "apf " + body; }

// .apf files written here: chunk orders, versions, sizes, layers short and long, cut headers.
std::vector<testing::BrokenFile> written_apf() {
  const std::string settings = chunk("sett", le(1) + le(0) + le(8) + le(8));
  return {
      {"whole.apf", riff(settings + image(2, 2) + layer(4))},
      {"no-settings.apf", riff(image(2, 2) + layer(4))},
      {"settings-newer.apf", riff(chunk("sett", le(2) + le(0) + le(8) + le(8)) + image(2, 2) + layer(4))},
      {"image-newer.apf", riff(settings + image(2, 2, 2) + layer(4))},
      {"layer-version-1.apf", riff(settings + image(2, 2) + layer(1, apf_cells(4, 65), 28))},
      {"layer-newer.apf", riff(settings + image(2, 2) + layer(3, apf_cells(4, 65), 28))},
      {"layer-version-0.apf", riff(settings + image(2, 2) + layer(0, apf_cells(4, 65), 28))},
      {"layer-version-minus-1.apf", riff(settings + image(2, 2) + layer(-1, apf_cells(4, 65), 28))},
      {"settings-version-0.apf", riff(chunk("sett", le(0) + le(0) + le(8) + le(8)) + image(2, 2) + layer(4))},
      {"image-version-0.apf", riff(settings + image(2, 2, 0) + layer(4))},
      {"layer-first.apf", riff(settings + layer(4) + image(2, 2))},
      {"two-layers.apf", riff(settings + image(2, 2) + layer(4) + layer(4, 97))},
      {"unknown-chunk.apf", riff(settings + chunk("abcd", "xyz") + image(2, 2) + layer(4))},
      {"layer-long.apf", riff(settings + image(3, 1) + layer(4))},
      {"layer-short.apf", riff(settings + image(2, 2) + layer(2, apf_cells(4, 65), 7))},
      {"layer-size-past-the-end.apf", riff(settings + image(2, 2) + layer(2, apf_cells(4, 65), 100))},
      {"two-sizes.apf", riff(settings + image(2, 2) + layer(4) + image(1, 1))},
      {"no-size.apf", riff(settings + layer(1))},
      {"zero-width.apf", riff(settings + image(0, 2) + layer(4))},
      {"zero-height-after-a-size.apf", riff(settings + image(2, 2) + image(5, 0) + layer(4))},
      {"zero-width-after-the-same-size.apf", riff(settings + image(1, 1) + image(0, 1) + layer(1))},
      {"negative-width.apf", riff(settings + image(-2, 3) + layer(4))},
      {"no-layer.apf", riff(settings + image(2, 2))},
      {"empty-riff.apf", riff("")},
      {"riff-only.apf", "RIFF"},
      {"not-riff.apf", "RIFX" + le(16) + "apf " + settings},
      {"other-form.apf", "RIFF" + le(100) + "apfx" + settings + image(2, 2) + layer(4)},
      {"cut-image.apf", riff(settings) + image(2, 2).substr(0, 14)},
      {"cut-settings.apf", riff(settings.substr(0, 12))},
      {"cut-layer-header.apf", riff(settings + image(2, 2)) + layer(4).substr(0, 20)},
      {"cut-layer-cells.apf", (riff(settings + image(2, 2) + layer(4))).substr(0, 100)},
      {"chunk-past-the-end.apf", riff(settings + layer(1) + chunk("abcd", "xyz!").substr(0, 4) + le(100000))},
      {"extra-bytes.apf", riff(settings + image(2, 2) + layer(4)) + "garbage"},
      {"one-by-one.apf", riff(settings + image(1, 1) + layer(1))},
      {"layer-of-200-MB.apf", riff(settings + image(2, 2) + layer(2, apf_cells(4, 65), 200'000'000))},
      {"layer-of-3-GB.apf", riff(settings + image(2, 2) + layer(2, apf_cells(4, 65), -1170204656))},
  };
}

struct Source {
  const char* example;  // its broken variants (the corpus) and itself
  bool written;         // and the files written here for its format
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.example; }

// Cell for cell, over each example, its broken variants (the corpus) and files written here.
class OwnParsers : public ::testing::TestWithParam<Source> {};

TEST_P(OwnParsers, GiveWhatLibtcodsLoadersGiveAndRefuseWhereTheyFail) {
  const std::string good_file = testing::example_path(GetParam().example);
  const Format format = format_for(good_file);
  const std::string extension = good_file.substr(good_file.rfind('.'));
  tcod::ConsolePtr good{TCOD_console_new(1, 1)};
  ASSERT_TRUE(testing::load_file(*good, good_file.c_str(), format));
  std::vector<testing::BrokenFile> files = testing::broken_variants(testing::read_bytes(good_file), extension, good->w, good->h);
  files.push_back({"good" + extension, testing::read_bytes(good_file)});
  if (GetParam().written) {
    const std::vector<testing::BrokenFile> written = format == Format::asc ? written_asc() : written_apf();
    files.insert(files.end(), written.begin(), written.end());
  }
  testing::TempDir dir;
  Tally tally;
  for (const testing::BrokenFile& broken : files) {
    SCOPED_TRACE(broken.name);
    const std::string file = dir.file(broken.name);
    testing::write_bytes(file, broken.bytes);
    expect_same(file, format, tally);
  }
  EXPECT_GT(tally.same, 0);
  std::fprintf(stderr, "%s: %d files as libtcod reads them, %d refused where libtcod fails, %d with cells libtcod never wrote\n",
               GetParam().example, tally.same, tally.refused_where_libtcod_fails, tally.unwritten);
}

INSTANTIATE_TEST_SUITE_P(Samples, OwnParsers,
                         ::testing::Values(Source{"charset.asc", true}, Source{"charset.apf", true},
                                           Source{"charset.xp", false}, Source{"boxes.asc", false},
                                           Source{"boxes.apf", false}, Source{"colours.asc", false},
                                           Source{"colours.apf", false}, Source{"layers.xp", false}),
                         [](const auto& info) {
                           std::string name = info.param.example;
                           return name.replace(name.find('.'), 1, "_");
                         });

}  // namespace
}  // namespace consoleart
