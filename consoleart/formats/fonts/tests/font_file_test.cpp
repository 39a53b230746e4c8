// The console font reader: fonts it takes glyph for glyph, and every broken one refused in a line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_file.hpp"

namespace consoleart::fonts {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Glyph rows no two glyphs share: row y of glyph g.
std::uint8_t row_of(int glyph, int row) { return static_cast<std::uint8_t>(glyph * 7 + row * 31 + 1); }

Bytes glyph_rows(int count, int height) {
  Bytes rows;
  for (int g = 0; g < count; ++g) {
    for (int y = 0; y < height; ++y) rows.push_back(row_of(g, y));
  }
  return rows;
}

Bytes psf1(std::uint8_t mode, std::uint8_t height, int count, const Bytes& after = {}) {
  Bytes bytes{0x36, 0x04, mode, height};
  const Bytes rows = glyph_rows(count, height);
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  bytes.insert(bytes.end(), after.begin(), after.end());
  return bytes;
}

struct Psf2 {
  std::uint32_t version = 0, header_size = 32, flags = 0, length = 256, charsize = 16, height = 16, width = 8;
  int glyphs_written = -1;  // -1: length of them
  Bytes bytes() const {
    Bytes out{0x72, 0xb5, 0x4a, 0x86};
    for (const std::uint32_t v : {version, header_size, flags, length, charsize, height, width}) put32(out, v);
    if (header_size > 32 && header_size < 4096) out.resize(header_size, 0xEE);
    const Bytes rows = glyph_rows(glyphs_written >= 0 ? glyphs_written : static_cast<int>(length), static_cast<int>(charsize));
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
  }
};

Bytes gzip(const Bytes& plain) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&stream, plain.size()) + 64);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The font's glyph g, row y, as the rows hold it.
std::uint8_t at(const scene::Font& font, int glyph, int row) {
  return font.rows[static_cast<std::size_t>(glyph) * font.height + row];
}

TEST(FontFile, EachKindOfFontGivesItsGlyphs) {
  Psf2 narrow;
  narrow.width = 6;
  narrow.height = narrow.charsize = 12;
  Psf2 long_header;
  long_header.header_size = 40;
  Psf2 three_hundred;
  three_hundred.length = 300;
  Psf2 six_hundred;
  six_hundred.length = 600;
  six_hundred.height = six_hundred.charsize = 8;
  Psf2 tall;
  tall.height = tall.charsize = 32;
  tall.flags = 1;
  Psf2 one_row;
  one_row.height = one_row.charsize = 1;
  one_row.width = 1;
  const Bytes unicode_table{0x41, 0x00, 0xff, 0xff};
  const Bytes whole = Psf2{}.bytes();
  const Bytes two_members = joined(gzip(cut(whole, 1000)), gzip(Bytes(whole.begin() + 1000, whole.end())));
  struct Case {
    const char* name;
    Bytes bytes;
    int height;
    int glyph_count;
    std::uint8_t kept_bits;  // the pixels of a row the font's width keeps
  } cases[] = {
      {"PSF1, 256 of 16 rows", psf1(0, 16, 256), 16, 256, 0xFF},
      {"PSF1, 512 of 8 rows and a Unicode table", psf1(3, 8, 512, unicode_table), 8, 512, 0xFF},
      {"PSF1, 256 of 14 rows, gzip", gzip(psf1(2, 14, 256, unicode_table)), 14, 256, 0xFF},
      {"PSF2, 256 of 8 x 16", Psf2{}.bytes(), 16, 256, 0xFF},
      {"PSF2, 6 pixels wide, left-aligned", narrow.bytes(), 12, 256, 0xFC},
      {"PSF2, a header of 40 bytes", long_header.bytes(), 16, 256, 0xFF},
      {"PSF2, 300 glyphs: the first 256", three_hundred.bytes(), 16, 256, 0xFF},
      {"PSF2, 600 glyphs: the first 512", six_hundred.bytes(), 8, 512, 0xFF},
      {"PSF2, 32 rows with its table flag", tall.bytes(), 32, 256, 0xFF},
      {"PSF2, 1 x 1", one_row.bytes(), 1, 256, 0x80},
      {"PSF2, gzip", gzip(narrow.bytes()), 12, 256, 0xFC},
      {"PSF2, two gzip members", two_members, 16, 256, 0xFF},
      {"raw, 8 rows (.F08)", glyph_rows(256, 8), 8, 256, 0xFF},
      {"raw, 14 rows (.F14)", glyph_rows(256, 14), 14, 256, 0xFF},
      {"raw, 16 rows (.F16)", glyph_rows(256, 16), 16, 256, 0xFF},
      {"raw, 1 row", glyph_rows(256, 1), 1, 256, 0xFF},
      {"raw, 32 rows", glyph_rows(256, 32), 32, 256, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<scene::Font> font = parse_font(c.bytes.data(), c.bytes.size(), "test.font");
    ASSERT_TRUE(font) << font.reason().text;
    EXPECT_EQ(font->height, c.height);
    EXPECT_EQ(font->glyph_count, c.glyph_count);
    ASSERT_EQ(font->rows.size(), static_cast<std::size_t>(c.glyph_count) * c.height);
    int wrong = 0;
    for (int g = 0; g < c.glyph_count; ++g) {
      for (int y = 0; y < c.height; ++y) wrong += at(*font, g, y) == (row_of(g, y) & c.kept_bits) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(FontFile, BrokenFontsAreRefusedInALineThatNamesThem) {
  const auto psf2_with = [](auto change) {
    Psf2 header;
    change(header);
    return header.bytes();
  };
  const Bytes good2 = Psf2{}.bytes();
  Bytes bomb_plain = psf1(0, 16, 256);
  bomb_plain.resize(largest_font_file_bytes + 1, 0);
  Bytes garbage_gzip = gzip(psf1(0, 16, 256));
  for (std::size_t i = 10; i < garbage_gzip.size() - 8; i += 3) garbage_gzip[i] ^= 0x5A;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* says;
  } cases[] = {
      {"empty", {}, "is empty"},
      {"past the bound", Bytes(largest_font_file_bytes + 1, 0), "is more than 1 MiB"},
      {"PSF1 cut in its header", {0x36, 0x04, 0x00}, "ends inside its PSF1 header (3 bytes of 4)"},
      {"PSF1 cut in its glyphs", cut(psf1(0, 16, 256), 4 + 16 * 200), "ends inside its glyphs: 256 glyphs of 16 bytes need 4096 bytes, it holds 3200"},
      {"PSF1 of 512 with 256", psf1(1, 16, 256), "512 glyphs of 16 bytes need 8192 bytes"},
      {"PSF1 of 0 rows", psf1(0, 0, 256), "PSF1 glyphs 0 rows tall"},
      {"PSF1 of 33 rows", psf1(0, 33, 256), "PSF1 glyphs 33 rows tall"},
      {"PSF1 of an unknown mode", psf1(8, 16, 256), "mode 8"},
      {"PSF2 cut in its header", cut(good2, 20), "ends inside its PSF2 header (20 bytes of 32)"},
      {"PSF2 cut in its glyphs", cut(good2, 32 + 16 * 255 + 3), "ends inside its glyphs: 256 glyphs of 16 bytes need 4096 bytes, it holds 4083"},
      {"PSF2 of version 1", psf2_with([](Psf2& h) { h.version = 1; }), "version 1"},
      {"PSF2 header of 16 bytes", psf2_with([](Psf2& h) { h.header_size = 16; }), "less than its own 32"},
      {"PSF2 header past the end", psf2_with([](Psf2& h) { h.header_size = 32 + 4097; }), "header as 4129 bytes, past its end at 4128"},
      {"PSF2 header of 2^32 - 1", psf2_with([](Psf2& h) { h.header_size = 0xFFFFFFFF; }), "past its end"},
      {"PSF2 of 0 glyphs", psf2_with([](Psf2& h) { h.length = 0; }), "has 0 glyphs; at least 256"},
      {"PSF2 of 255 glyphs", psf2_with([](Psf2& h) { h.length = 255; }), "has 255 glyphs"},
      {"PSF2 of 2^31 glyphs", psf2_with([](Psf2& h) { h.length = 0x80000000u, h.glyphs_written = 256; }),
       "2147483648 glyphs of 16 bytes need 34359738368 bytes, it holds 4096"},
      {"PSF2 of 2^32 - 1 glyphs of 32 rows",
       psf2_with([](Psf2& h) { h.length = 0xFFFFFFFFu, h.glyphs_written = 256, h.height = h.charsize = 32; }),
       "4294967295 glyphs of 32 bytes need 137438953440 bytes"},
      {"PSF2 0 pixels wide", psf2_with([](Psf2& h) { h.width = 0; }), "glyphs 0 pixels wide; 1 to 8"},
      {"PSF2 9 pixels wide", psf2_with([](Psf2& h) { h.width = 9, h.charsize = 32; }), "glyphs 9 pixels wide; 1 to 8"},
      {"PSF2 2^32 - 1 pixels wide", psf2_with([](Psf2& h) { h.width = 0xFFFFFFFF; }), "4294967295 pixels wide"},
      {"PSF2 0 rows", psf2_with([](Psf2& h) { h.height = 0; }), "glyphs 0 rows tall; 1 to 32"},
      {"PSF2 33 rows", psf2_with([](Psf2& h) { h.height = h.charsize = 33; }), "glyphs 33 rows tall"},
      {"PSF2 charsize not its rows", psf2_with([](Psf2& h) { h.charsize = 17; }), "gives 17 bytes a glyph, not the 16 bytes"},
      {"PSF2 charsize of 2^32 - 1", psf2_with([](Psf2& h) { h.charsize = 0xFFFFFFFF, h.glyphs_written = 0; }),
       "gives 4294967295 bytes a glyph"},
      {"raw of 255 bytes", Bytes(255, 1), "is 255 bytes and no PSF font; a raw font is 256 glyphs of 1 to 32 rows"},
      {"raw not a multiple of 256", Bytes(4000, 1), "is 4000 bytes and no PSF font; a raw font is 256 glyphs of 1 to 32 rows"},
      {"raw of 33 rows", Bytes(256 * 33, 1), "is 8448 bytes and no PSF font; a raw font is 256 glyphs of 1 to 32 rows"},
      {"gzip cut", cut(gzip(psf1(0, 16, 256)), 30), "ends inside its compressed data"},
      {"gzip damaged", garbage_gzip, "does not inflate"},
      {"gzip bomb", gzip(bomb_plain), "inflates to more than 1 MiB"},
      {"gzip of no PSF", gzip(glyph_rows(256, 16)), "is compressed but holds no PSF font (4096 bytes inflated)"},
      {"gzip of nothing", gzip({}), "holds no PSF font (0 bytes inflated)"},
      {"gzip, then other bytes", joined(gzip(psf1(0, 16, 256)), {0, 0, 0, 0}), "holds 4 bytes after its compressed data"},
      {"gzip of a cut PSF2", gzip(cut(good2, 100)), "ends inside its glyphs"},
      {"gzip of a gzip", gzip(gzip(psf1(0, 16, 256))), "holds no PSF font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<scene::Font> font = parse_font(c.bytes.data(), c.bytes.size(), "bad.psf");
    ASSERT_FALSE(font);
    const std::string& text = font.reason().text;
    EXPECT_EQ(font.reason().why, Why::refused);
    EXPECT_EQ(text.rfind("the font bad.psf ", 0), 0u) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

// A folder of the test's own, removed with it.
class FontFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "font-file-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path folder_;
};

TEST_F(FontFolder, OnlyARegularFileWithinTheBoundIsRead) {
  const std::string fifo = (folder_ / "fifo.psf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    Why why;
    const char* says;
  } cases[] = {
      {"missing", (folder_ / "none.psf").string(), Why::system, "No such file or directory"},
      {"a folder", folder_.string(), Why::refused, "is a folder"},
      {"a FIFO, with no writer", fifo, Why::refused, "is not a regular file"},
      {"a device", "/dev/zero", Why::refused, "is not a regular file"},
      {"past the bound", write("huge.f16", Bytes(largest_font_file_bytes + 256, 0)), Why::refused, "is more than 1 MiB"},
      {"broken", write("cut.psf", {0x36, 0x04}), Why::refused, "ends inside its PSF1 header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<scene::Font> font = read_font_file(c.path);
    ASSERT_FALSE(font);
    EXPECT_EQ(font.reason().why, c.why);
    EXPECT_NE(font.reason().text.find(c.says), std::string::npos) << font.reason().text;
    EXPECT_NE(font.reason().text.find(c.path), std::string::npos) << font.reason().text;
  }
  const Result<scene::Font> read = read_font_file(write("good.psf.gz", gzip(psf1(1, 9, 512))));
  ASSERT_TRUE(read) << read.reason().text;
  EXPECT_EQ(read->rows, glyph_rows(512, 9));
}

// The font's bytes as gzip's own reader gives them.
Bytes gunzipped(const std::string& path) {
  Bytes out;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  std::uint8_t buffer[4096];
  for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + got);
  gzclose(file);
  return out;
}

// Debian's console fonts: console-data's VGA glyphs (PSF1) and console-setup's Terminus 12 x 6
// (PSF2, 6 pixels wide) and lat1-12 (PSF2, 8 wide), each the bytes after its header.
TEST(FontFile, DebiansConsoleFontsAreTheirBytes) {
  struct Case {
    const char* path;
    std::size_t header;
    int height;
    int glyph_count;
    std::uint8_t kept_bits;
  } cases[] = {
      {"/usr/share/consolefonts/cp865-8x16.psf.gz", 4, 16, 256, 0xFF},
      {"/usr/share/consolefonts/cp865-8x8.psf.gz", 4, 8, 256, 0xFF},
      {"/usr/share/consolefonts/Lat2-Terminus12x6.psf.gz", 32, 12, 256, 0xFC},
      {"/usr/share/consolefonts/lat1-12.psf.gz", 32, 12, 256, 0xFF},
      {"/usr/share/consolefonts/Uni2-VGA16.psf.gz", 4, 16, 512, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Bytes plain = gunzipped(c.path);
    ASSERT_GE(plain.size(), c.header + static_cast<std::size_t>(c.glyph_count) * c.height);
    const Result<scene::Font> font = read_font_file(c.path);
    ASSERT_TRUE(font) << font.reason().text;
    EXPECT_EQ(font->height, c.height);
    EXPECT_EQ(font->glyph_count, c.glyph_count);
    Bytes want(plain.begin() + static_cast<std::ptrdiff_t>(c.header),
               plain.begin() + static_cast<std::ptrdiff_t>(c.header + static_cast<std::size_t>(c.glyph_count) * c.height));
    for (std::uint8_t& row : want) row &= c.kept_bits;
    EXPECT_EQ(font->rows, want);
  }
}

}  // namespace
}  // namespace consoleart::fonts
