// SAUCE records and comments, CP437 text, and telling the formats apart by bytes, record and name.
#include <gtest/gtest.h>

#include "scene_test_files.hpp"

namespace {

using namespace scene_test;
using consoleart::scene::Aspect;
using consoleart::scene::Format;
using consoleart::scene::split_sauce;

consoleart::scene::SauceSplit split(const std::string& bytes) {
  return split_sauce(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(SceneSauce, RecordFieldsAreReadAndTrimmed) {
  SauceFields f;
  f.title = std::string("Frost\0garbage", 13);
  f.author = "artist";
  f.group = "group";
  f.date = "19960427";
  f.tinfo1 = 80;
  f.tinfo2 = 25;
  f.flags = 0x01 | 0x04 | 0x08;
  f.font = "IBM VGA";
  const std::string art = "hello";
  const auto s = split(with_sauce(art, f));
  ASSERT_TRUE(s.sauce.present);
  EXPECT_EQ(s.sauce.version, "00");
  EXPECT_EQ(s.sauce.title, "Frost");
  EXPECT_EQ(s.sauce.author, "artist");
  EXPECT_EQ(s.sauce.group, "group");
  EXPECT_EQ(s.sauce.date, "19960427");
  EXPECT_EQ(s.sauce.data_type, 1);
  EXPECT_EQ(s.sauce.file_type, 1);
  EXPECT_EQ(s.sauce.tinfo[0], 80);
  EXPECT_EQ(s.sauce.tinfo[1], 25);
  EXPECT_EQ(s.sauce.font_name, "IBM VGA");
  EXPECT_TRUE(s.sauce.ice());
  EXPECT_EQ(s.sauce.cell_width(), 9);
  EXPECT_EQ(s.sauce.aspect(), Aspect::legacy);
  EXPECT_TRUE(s.sauce.comments.empty());
  EXPECT_EQ(s.art_size, art.size());  // the EOF byte is not art
}

TEST(SceneSauce, CommentsFileSizeAndTheArtsEnd) {
  struct Case {
    const char* name;
    SauceFields fields;
    std::vector<std::string> comments;
    std::size_t art_size;
  };
  const std::string art = "0123456789";
  SauceFields two;
  two.comments = {"first line", "second"};
  two.file_size = 999999;  // lies: never used
  SauceFields missing = two;
  missing.comments.clear();
  missing.comment_count = 255;  // no block there
  SauceFields too_many;
  too_many.comments = {"only one"};
  too_many.comment_count = 2;  // the block would start inside the art: no "COMNT" there
  SauceFields no_eof;
  no_eof.eof = false;
  const Case cases[] = {
      {"two comments, a lying size", two, {"first line", "second"}, art.size()},
      {"a count of 255 and no comments", missing, {}, art.size()},
      {"a count past the block", too_many, {}, art.size() + 1 + 5 + 64},
      {"no EOF byte", no_eof, {}, art.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = split(with_sauce(art, c.fields));
    ASSERT_TRUE(s.sauce.present);
    EXPECT_EQ(s.sauce.comments, c.comments);
    EXPECT_EQ(s.art_size, c.art_size);
  }
  // Comment bytes never show as art.
  const ParseResult r = parse(with_sauce("ab", two));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.canvas.height, 1);
  EXPECT_EQ(r.canvas.sauce.comments.size(), 2u);
}

TEST(SceneSauce, NoRecord) {
  for (const std::string& bytes : {std::string("short"), std::string(200, 'x'), std::string("SAUCE") + std::string(200, ' ')}) {
    const auto s = split(bytes);
    EXPECT_FALSE(s.sauce.present);
    EXPECT_EQ(s.art_size, bytes.size());
  }
}

TEST(SceneSauce, FlagsOnlyForCharacterAndBinaryText) {
  SauceFields pcb;
  pcb.file_type = 4;
  pcb.flags = 0x05;
  const auto s = split(with_sauce("x", pcb)).sauce;
  EXPECT_FALSE(s.ice());
  EXPECT_EQ(s.cell_width(), 8);
}

TEST(SceneSauce, Cp437ToUtf8) {
  EXPECT_EQ(consoleart::scene::cp437_to_utf8("Az"), "Az");
  EXPECT_EQ(consoleart::scene::cp437_to_utf8("\x80\xdb\xb0\xe1\xff\x01\x7f"),
            "\u00c7\u2588\u2591\u00df\u00a0\u263a\u2302");
}

TEST(SceneSniff, FormatByBytesRecordAndName) {
  SauceFields bin;
  bin.data_type = 5;
  bin.file_type = 80;
  SauceFields xb;
  xb.data_type = 6;
  SauceFields pcb;
  pcb.file_type = 4;
  SauceFields tnd;
  tnd.file_type = 8;
  SauceFields ans;
  struct Case {
    const char* name;
    std::string bytes;
    const char* file_name;
    Format format;
  };
  const Case cases[] = {
      {"XBin signature", "XBIN\x1a rest", "x.ans", Format::xbin},
      {"TundraDraw signature", "\x18TUNDRA24", "", Format::tundra},
      {"IDF signature", "\x04" "1.4 rest", "a.bin", Format::idf},
      {"SAUCE BinaryText", with_sauce("ab", bin), "", Format::bin},
      {"SAUCE XBin", with_sauce("ab", xb), "", Format::xbin},
      {"SAUCE PCBoard", with_sauce("ab", pcb), "x.ans", Format::pcboard},
      {"SAUCE TundraDraw", with_sauce("ab", tnd), "", Format::tundra},
      {"a name beats SAUCE's ANSI", with_sauce("ab", ans), "x.adf", Format::adf},
      {".ans", "text", "dir.d/x.ANS", Format::ansi},
      {".asc", "text", "x.asc", Format::ansi},
      {".diz", "text", "file_id.diz", Format::ansi},
      {".nfo", "text", "x.nfo", Format::ansi},
      {".ice", "text", "x.ice", Format::ansi},
      {".bin", "text", "x.bin", Format::bin},
      {".xb", "text", "x.xb", Format::xbin},
      {".adf", "text", "x.adf", Format::adf},
      {".idf", "text", "x.idf", Format::idf},
      {".pcb", "text", "x.pcb", Format::pcboard},
      {".tnd", "text", "x.tnd", Format::tundra},
      {"PCBoard codes without a name", "@X1Fhello", "", Format::pcboard},
      {"other text is ANSI", "hello", "noext", Format::ansi},
      {"a dot in the directory only", "hello", "a.bin/file", Format::ansi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(consoleart::scene::sniff(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(),
                                       c.file_name),
              c.format);
  }
}

}  // namespace
