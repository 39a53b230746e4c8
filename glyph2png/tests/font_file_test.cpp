// glyph2png -f with console font files through the real program: glyphs drawn, broken ones refused.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

namespace glyph2png {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A folder of the test's own, removed with it.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-fonts-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(*this / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return *this / name;
  }

 private:
  fs::path path_;
};

struct ProgramRun {
  int status = -1;
  std::string errors;  // what it wrote on standard error
};

// The real glyph2png with these arguments, its standard error kept in a file of the folder.
ProgramRun run_glyph2png(const Folder& folder, std::vector<std::string> arguments) {
  const std::string errors = folder / "stderr.txt";
  arguments.insert(arguments.begin(), GLYPH2PNG_PROGRAM);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(125);
    execv(argv[0], argv.data());
    _exit(126);
  }
  ProgramRun run;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errors, std::ios::binary);
  run.errors.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

// The bytes a gzip file holds, read by zlib's own gzip reader.
Bytes gunzipped(const std::string& path) {
  Bytes out;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  std::uint8_t buffer[4096];
  for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + got);
  gzclose(file);
  return out;
}

Bytes gzipped(const Bytes& plain) {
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

void put32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PSF2 header (version 0, 32 bytes unless told) and then the glyph bytes given.
Bytes psf2(std::uint32_t length, std::uint32_t charsize, std::uint32_t height, std::uint32_t width, const Bytes& glyphs,
           std::uint32_t header_size = 32) {
  Bytes bytes{0x72, 0xb5, 0x4a, 0x86};
  for (const std::uint32_t v : {0u, header_size, 0u, length, charsize, height, width}) put32(bytes, v);
  bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
  return bytes;
}

Bytes random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// What a font should draw: its glyphs' rows, one byte a row.
struct Glyphs {
  int height = 0;
  int count = 0;
  Bytes rows;  // count x height
};

// The glyphs of a PSF font's bytes, read here from their headers as the test writes or finds them.
Glyphs glyphs_of_psf(const Bytes& plain) {
  Glyphs glyphs;
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t{plain[at]} | std::uint32_t{plain[at + 1]} << 8 | std::uint32_t{plain[at + 2]} << 16 |
           std::uint32_t{plain[at + 3]} << 24;
  };
  std::size_t header = 4;
  std::uint8_t kept = 0xFF;
  if (plain[0] == 0x36) {
    glyphs.height = plain[3];
    glyphs.count = (plain[2] & 1) != 0 ? 512 : 256;
  } else {
    header = le32(8);
    glyphs.height = static_cast<int>(le32(24));
    glyphs.count = le32(16) >= 512 ? 512 : 256;
    kept = static_cast<std::uint8_t>(0xFF << (8 - le32(28)));
  }
  glyphs.rows.assign(plain.begin() + static_cast<std::ptrdiff_t>(header),
                     plain.begin() + static_cast<std::ptrdiff_t>(header + static_cast<std::size_t>(glyphs.count) * glyphs.height));
  for (std::uint8_t& row : glyphs.rows) row &= kept;
  return glyphs;
}

struct Picture {
  int width = 0;
  int height = 0;
  Bytes rgb;
};

Picture read_png(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

// A picture of every code, white on black, `columns` cells a row: codes 0 to count - 1.
constexpr int chart_columns = 32;

// The PNG drawn of the chart holds each code's glyph: white where the font's row lights the pixel,
// black elsewhere, nothing at all for a code the font has no glyph for. The count of wrong pixels.
int wrong_pixels(const Picture& png, const Glyphs& glyphs, int codes, int columns, bool codes_wrap_at_256) {
  int wrong = 0;
  for (int code = 0; code < codes; ++code) {
    const int glyph = codes_wrap_at_256 ? code & 0xFF : code;
    for (int row = 0; row < glyphs.height; ++row) {
      const std::uint8_t bits =
          glyph < glyphs.count ? glyphs.rows[static_cast<std::size_t>(glyph) * glyphs.height + row] : std::uint8_t{0};
      for (int column = 0; column < 8; ++column) {
        const int x = code % columns * 8 + column;
        const int y = code / columns * glyphs.height + row;
        const std::uint8_t* p = &png.rgb[(static_cast<std::size_t>(y) * png.width + x) * 3];
        const std::uint8_t want = ((bits >> (7 - column)) & 1) != 0 ? 255 : 0;
        wrong += p[0] == want && p[1] == want && p[2] == want ? 0 : 1;
      }
    }
  }
  return wrong;
}

// Every code from 0 to 511 as a REXPaint picture (the codes are 32-bit there), white on black.
std::string write_chart_xp(const Folder& folder) {
  TCODConsole chart(chart_columns, 512 / chart_columns);
  for (int code = 0; code < 512; ++code) {
    chart.get_data()->tiles[code] = {code, {255, 255, 255, 255}, {0, 0, 0, 255}};
  }
  const TCOD_Console* layers[] = {chart.get_data()};
  const std::string path = folder / "chart.xp";
  EXPECT_GE(TCOD_save_xp(1, layers, path.c_str(), 9), 0);
  return path;
}

// The 256 codes as a BinaryText file, bright white on black, read 16 columns wide with -c 16.
std::string write_chart_bin(const Folder& folder) {
  Bytes cells;
  for (int code = 0; code < 256; ++code) {
    cells.push_back(static_cast<std::uint8_t>(code));
    cells.push_back(0x0F);
  }
  return folder.write("chart.bin", cells);
}

TEST(FontFiles, EachFontDrawsItsOwnGlyphs) {
  const Folder folder;
  const std::string xp = write_chart_xp(folder);
  const std::string bin = write_chart_bin(folder);
  const Bytes raw16 = random_bytes(256 * 16, 1);
  const Bytes raw8 = random_bytes(256 * 8, 2);
  const Bytes raw14 = random_bytes(256 * 14, 3);
  const Bytes small_psf2 = psf2(512, 10, 10, 7, random_bytes(512 * 10, 4));
  const Bytes terminus = gunzipped("/usr/share/consolefonts/Lat2-Terminus12x6.psf.gz");
  const Bytes vga = gunzipped("/usr/share/consolefonts/cp865-8x16.psf.gz");
  const Bytes vga512 = gunzipped("/usr/share/consolefonts/Uni2-VGA16.psf.gz");
  ASSERT_GT(terminus.size(), 32u);
  ASSERT_GT(vga.size(), 4u);
  ASSERT_GT(vga512.size(), 4u);
  struct Case {
    const char* name;
    std::string font;  // the path given to -f
    Glyphs glyphs;
  } cases[] = {
      {"PSF1 of console-data, gzip", "/usr/share/consolefonts/cp865-8x16.psf.gz", glyphs_of_psf(vga)},
      {"PSF1 of 512 glyphs, gzip", "/usr/share/consolefonts/Uni2-VGA16.psf.gz", glyphs_of_psf(vga512)},
      {"PSF2 of console-setup, 6 wide, gzip", "/usr/share/consolefonts/Lat2-Terminus12x6.psf.gz", glyphs_of_psf(terminus)},
      {"PSF2 the test writes, 7 wide, 512 glyphs", folder.write("small.psf", small_psf2), glyphs_of_psf(small_psf2)},
      {"PSF2 with no extension", folder.write("small-font", small_psf2), glyphs_of_psf(small_psf2)},
      {"PSF2 named as a PNG", folder.write("small.png", small_psf2), glyphs_of_psf(small_psf2)},
      {"raw .F16", folder.write("VGA.F16", raw16), {16, 256, raw16}},
      {"raw .f08", folder.write("vga.f08", raw8), {8, 256, raw8}},
      {"raw .f14", folder.write("ega.f14", raw14), {14, 256, raw14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // libtcod's formats: every code 0-511, the codes past the font's glyphs drawn as nothing.
    const std::string png = folder / "chart.png";
    ProgramRun run = run_glyph2png(folder, {"-f", c.font, "-o", png, xp});
    ASSERT_EQ(run.status, 0) << run.errors;
    Picture picture = read_png(png);
    ASSERT_EQ(picture.width, chart_columns * 8);
    ASSERT_EQ(picture.height, 512 / chart_columns * c.glyphs.height);
    EXPECT_EQ(wrong_pixels(picture, c.glyphs, 512, chart_columns, false), 0);
    // An art scene's file: the font given replaces VGA's, code g drawn by glyph g & 255.
    run = run_glyph2png(folder, {"-f", c.font, "-c", "16", "-o", png, bin});
    ASSERT_EQ(run.status, 0) << run.errors;
    picture = read_png(png);
    ASSERT_EQ(picture.width, 16 * 8);
    ASSERT_EQ(picture.height, 16 * c.glyphs.height);
    EXPECT_EQ(wrong_pixels(picture, c.glyphs, 256, 16, true), 0);
  }
}

// A PNG's signature makes a sheet of any name: one of 12 x 12 tiles named as a raw font draws
// cells of 12 x 12.
TEST(FontFiles, APngNamedAsARawFontIsASheet) {
  const Folder folder;
  const std::string xp = write_chart_xp(folder);
  constexpr int tile_pixels = 12;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 16 * tile_pixels;
  image.format = PNG_FORMAT_GRAY;
  const Bytes grey = random_bytes(static_cast<std::size_t>(image.width) * image.height, 5);
  const std::string sheet = folder / "tiles.F16";
  ASSERT_TRUE(png_image_write_to_file(&image, sheet.c_str(), 0, grey.data(), 0, nullptr));
  const std::string png = folder / "chart.png";
  const ProgramRun run = run_glyph2png(folder, {"-f", sheet, "-o", png, xp});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Picture picture = read_png(png);
  EXPECT_EQ(picture.width, chart_columns * tile_pixels);
  EXPECT_EQ(picture.height, 512 / chart_columns * tile_pixels);
}

TEST(FontFiles, BrokenFontsAreRefusedInALineOfTheirOwnAndNothingIsWritten) {
  const Folder folder;
  const std::string xp = write_chart_xp(folder);
  const Bytes psf1_vga = gunzipped("/usr/share/consolefonts/cp865-8x16.psf.gz");
  ASSERT_GE(psf1_vga.size(), 4100u);
  const Bytes good_psf2 = psf2(256, 16, 16, 8, Bytes(4096, 0x18));
  Bytes bomb(5 << 20, 0);
  std::copy(psf1_vga.begin(), psf1_vga.begin() + 4100, bomb.begin());
  struct Case {
    const char* name;
    std::string font;
    const char* says;
  } cases[] = {
      {"PSF2 cut in its header", folder.write("cut-header.psf", Bytes(good_psf2.begin(), good_psf2.begin() + 20)),
       "ends inside its PSF2 header (20 bytes of 32)"},
      {"PSF1 cut in its glyphs", folder.write("cut-glyphs.psf", Bytes(psf1_vga.begin(), psf1_vga.begin() + 2000)),
       "ends inside its glyphs: 256 glyphs of 16 bytes need 4096 bytes, it holds 1996 bytes"},
      {"PSF2 cut in its glyphs, gzip", folder.write("cut.psf.gz", gzipped(Bytes(good_psf2.begin(), good_psf2.end() - 1))),
       "ends inside its glyphs"},
      {"past the bound", folder.write("huge.F16", Bytes((1 << 20) + 256, 0)), "is more than 1 MiB"},
      {"a gzip bomb", folder.write("bomb.psf.gz", gzipped(bomb)), "inflates to more than 1 MiB"},
      {"raw not a multiple of 256", folder.write("odd.f16", Bytes(4000, 0x3C)), "is 4000 bytes and no PSF font"},
      {"raw of 33 rows", folder.write("tall.F16", Bytes(256 * 33, 0x3C)), "is 8448 bytes and no PSF font"},
      {"raw of no bytes", folder.write("empty.f08", {}), "is empty"},
      {"PSF1 of 0 rows", folder.write("flat.psf", {0x36, 0x04, 0x00, 0x00}), "PSF1 glyphs 0 rows tall"},
      {"PSF2 of 33 rows", folder.write("tall.psf", psf2(256, 33, 33, 8, Bytes(256 * 33, 1))), "glyphs 33 rows tall"},
      {"PSF2 9 pixels wide", folder.write("wide.psf", psf2(256, 32, 16, 9, Bytes(256 * 32, 1))), "glyphs 9 pixels wide"},
      {"PSF2 of 0 glyphs", folder.write("none.psf", psf2(0, 16, 16, 8, {})), "has 0 glyphs"},
      {"PSF2 of 2^31 glyphs", folder.write("forged.psf", psf2(0x80000000u, 16, 16, 8, Bytes(4096, 1))),
       "2147483648 glyphs of 16 bytes need 34359738368 bytes, it holds 4096 bytes"},
      {"PSF2 header past its end", folder.write("header.psf", psf2(256, 16, 16, 8, Bytes(4096, 1), 5000)),
       "header as 5000 bytes, past its end at 4128 bytes"},
      {"a folder", folder / "fonts.psf", "is a folder, not a font file"},
      {"a FIFO with no writer", folder / "pipe.f16", "is not a regular file"},
      {"missing", folder / "missing.psf", "cannot read the font"},
  };
  fs::create_directory(folder / "fonts.psf");
  ASSERT_EQ(mkfifo((folder / "pipe.f16").c_str(), 0600), 0);
  const std::string png = folder / "out.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = run_glyph2png(folder, {"-f", c.font, "-o", png, xp});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.rfind("glyph2png: ", 0), 0u) << run.errors;
    // One line, and it names the font.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_NE(run.errors.find(c.font), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(png));
  }
}

}  // namespace
}  // namespace glyph2png
