// The gallery page: its escaping, its links, its HTML's shape, and its write into the folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gallery.hpp"
#include "gallery_files.hpp"

namespace glyph2png {
namespace {

namespace fs = std::filesystem;

TEST(Gallery, TextIsEscapedAndKeptToUtf8) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"& < > \" '", "&amp; &lt; &gt; &quot; &#39;"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"caf\xC3\xA9 \xE2\x96\x91", "caf\xC3\xA9 \xE2\x96\x91"},      // UTF-8 as it is
      {"a\xFFz", "a\xEF\xBF\xBDz"},                                    // no UTF-8: U+FFFD
      {"\xC3", "\xEF\xBF\xBD"},                                        // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                        // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},        // a surrogate
      {"bell\x07 del\x7F", "bell\xEF\xBF\xBD del\xEF\xBF\xBD"},        // controls
      {"tab\tline\n", "tab\tline\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(html_escaped(c.text), c.expected);
  }
}

TEST(Gallery, LinksArePercentEncodedButForUnreservedBytesAndSlashes) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"art.ans.png", "art.ans.png"},
      {"a b#c%d?.ans.png", "a%20b%23c%25d%3F.ans.png"},
      {"dir/x~_-.png", "dir/x~_-.png"},
      {"caf\xC3\xA9.png", "caf%C3%A9.png"},
      {"c:evil.png", "c%3Aevil.png"},  // never read as a scheme
      {"\"'<>&+;=", "%22%27%3C%3E%26%2B%3B%3D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(percent_encoded(c.path), c.expected);
  }
}

TEST(Gallery, FileIdIsTheDescriptionInAnyCase) {
  EXPECT_TRUE(is_file_id("FILE_ID.DIZ"));
  EXPECT_TRUE(is_file_id("file_id.ans"));
  EXPECT_TRUE(is_file_id("pack/File_Id.Diz"));
  EXPECT_FALSE(is_file_id("FILE_ID.DIZ.png"));
  EXPECT_FALSE(is_file_id("XFILE_ID.DIZ"));
  EXPECT_FALSE(is_file_id("FILE_ID.NFO"));
}

// The elements of a page, checked as a strict parser would: every tag closed in order but the
// void ones, attributes quoted, no text with a raw '<'; the names of the elements met, in order.
std::vector<std::string> well_formed_elements(const std::string& page) {
  static const std::vector<std::string> void_elements = {"meta", "img", "br", "link"};
  std::vector<std::string> open;
  std::vector<std::string> met;
  std::size_t at = page.find('>') + 1;  // past the doctype
  while (true) {
    const std::size_t lt = page.find('<', at);
    if (lt == std::string::npos) break;
    const std::size_t gt = page.find('>', lt);
    if (gt == std::string::npos) {
      ADD_FAILURE() << "a tag never closed at " << lt;
      break;
    }
    const std::string tag = page.substr(lt + 1, gt - lt - 1);
    at = gt + 1;
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) {
        ADD_FAILURE() << "</" << tag.substr(1) << "> closes " << (open.empty() ? "nothing" : open.back());
        break;
      }
      open.pop_back();
      continue;
    }
    const std::string name = tag.substr(0, tag.find(' '));
    met.push_back(name);
    // Every attribute one the page uses, its value in double quotes, none holding a quote of its own:
    // no event handler, no style, whatever a name held.
    static const std::vector<std::string> attributes = {"lang", "charset", "name", "content", "class",
                                                        "href", "src", "alt", "width", "height"};
    for (std::size_t a = name.size(); a < tag.size();) {
      EXPECT_EQ(tag[a], ' ') << tag;
      const std::size_t equals = tag.find("=\"", a);
      if (equals == std::string::npos) {
        ADD_FAILURE() << "an attribute with no quoted value in " << tag;
        break;
      }
      const std::string attribute = tag.substr(a + 1, equals - a - 1);
      bool known = false;
      for (const std::string& k : attributes) known = known || k == attribute;
      EXPECT_TRUE(known) << attribute << " in " << tag;
      const std::size_t close = tag.find('"', equals + 2);
      if (close == std::string::npos) {
        ADD_FAILURE() << "a value never closed in " << tag;
        break;
      }
      a = close + 1;
    }
    if (name == "style") {
      const std::size_t end = page.find("</style>", at);
      if (end == std::string::npos) break;
      at = end;
    }
    bool is_void = false;
    for (const std::string& v : void_elements) is_void = is_void || v == name;
    if (!is_void) open.push_back(name);
  }
  EXPECT_TRUE(open.empty()) << "left open: " << (open.empty() ? "" : open.back());
  return met;
}

std::vector<GalleryEntry> sample_entries() {
  GalleryEntry plain;
  plain.picture = "a b#c%d?.ans.png";
  plain.thumbnail = "a b#c%d?.ans.thumb.png";
  plain.name = "a b#c%d?.ans";
  plain.columns = 80;
  plain.rows = 25;
  plain.thumbnail_width = 320;
  plain.thumbnail_height = 200;
  GalleryEntry hostile;
  hostile.picture = "x.ans.png";
  hostile.thumbnail = "x.ans.thumb.png";
  hostile.name = "\"><img src=x onerror=alert(1)>";
  hostile.columns = 80;
  hostile.rows = 1000;
  hostile.sauce = true;
  hostile.title = "<script>alert('title')</script>";
  hostile.author = "A & B";
  hostile.group = "G";
  hostile.date = "1996-05-01";
  GalleryEntry about;
  about.picture = "FILE_ID.DIZ.png";
  about.thumbnail = "FILE_ID.DIZ.thumb.png";
  about.name = "FILE_ID.DIZ";
  about.columns = 44;
  about.rows = 10;
  about.picture_width = 352;
  about.picture_height = 160;
  return {plain, hostile, about};
}

TEST(Gallery, ThePageIsOneHtml5DocumentWithNoScript) {
  const std::string page = gallery_page("pack <1>", sample_entries());
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<title>pack &lt;1&gt;</title>"), std::string::npos);
  const std::vector<std::string> elements = well_formed_elements(page);
  ASSERT_GE(elements.size(), 4u);
  EXPECT_EQ(elements[0], "html");
  // Every img has an alt, a src, and the size the thumbnails have when it is known.
  std::size_t images = 0;
  for (std::size_t at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1)) {
    const std::string tag = page.substr(at, page.find('>', at) - at);
    EXPECT_NE(tag.find(" alt=\""), std::string::npos) << tag;
    EXPECT_NE(tag.find(" src=\""), std::string::npos) << tag;
    ++images;
  }
  EXPECT_EQ(images, 3u);
  EXPECT_NE(page.find("<img src=\"a%20b%23c%25d%3F.ans.thumb.png\" alt=\"a b#c%d?.ans\" width=\"320\" height=\"200\">"),
            std::string::npos);
}

TEST(Gallery, EachPictureShowsItsNameCellsAndSauceAsText) {
  const std::string page = gallery_page("pack", sample_entries());
  EXPECT_NE(page.find("<a href=\"a%20b%23c%25d%3F.ans.png\">a b#c%d?.ans</a>"), std::string::npos);
  EXPECT_NE(page.find("80 x 25 cells"), std::string::npos);
  EXPECT_NE(page.find("80 x 1000 cells"), std::string::npos);
  EXPECT_NE(page.find("<dt>Title</dt><dd>&lt;script&gt;alert(&#39;title&#39;)&lt;/script&gt;</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dt>Author</dt><dd>A &amp; B</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dt>Group</dt><dd>G</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dt>Date</dt><dd>1996-05-01</dd>"), std::string::npos);
  EXPECT_NE(page.find("alt=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\""), std::string::npos);
  // A picture with no record has no fields.
  const std::size_t plain = page.find("80 x 25 cells");
  EXPECT_EQ(page.substr(plain, page.find("</li>", plain) - plain).find("<dl>"), std::string::npos);
}

TEST(Gallery, FileIdIsDrawnWholeAtTheTopAndNotAgainInTheList) {
  const std::string page = gallery_page("pack", sample_entries());
  const std::size_t about = page.find("<section class=\"about\">");
  const std::size_t list = page.find("<ul class=\"pictures\">");
  ASSERT_NE(about, std::string::npos);
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(about, list);
  EXPECT_NE(page.find("<img src=\"FILE_ID.DIZ.png\" alt=\"FILE_ID.DIZ\" width=\"352\" height=\"160\">", about),
            std::string::npos);
  EXPECT_EQ(page.find("FILE_ID", list), std::string::npos);
  // With none, no section.
  EXPECT_EQ(gallery_page("pack", {sample_entries()[0]}).find("<section"), std::string::npos);
}

TEST(Gallery, OtherPagesAreLinkedAfterThePicturesAsText) {
  const std::string page =
      gallery_page("art", sample_entries(), {{"a b#1/index.html", "a b#1.zip"}, {"x/index.html", "<b>x</b>.zip"}});
  const std::size_t list = page.find("<ul class=\"pictures\">");
  const std::size_t packs = page.find("<ul class=\"packs\">");
  ASSERT_NE(packs, std::string::npos);
  EXPECT_LT(list, packs);
  EXPECT_NE(page.find("<li><a href=\"a%20b%231/index.html\">a b#1.zip</a></li>", packs), std::string::npos);
  EXPECT_NE(page.find("<li><a href=\"x/index.html\">&lt;b&gt;x&lt;/b&gt;.zip</a></li>", packs), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // With none, no list of them.
  EXPECT_EQ(gallery_page("art", sample_entries()).find("class=\"packs\""), std::string::npos);
}

TEST(Gallery, ThePageIsWrittenWholeIntoTheFolder) {
  char pattern[] = "/tmp/glyph2png-gallery-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const std::string page = gallery_page("pack", sample_entries());
  for (const std::string& text : {std::string{"an older page"}, page}) {
    ASSERT_TRUE(write_gallery(folder.string(), text).ok());
    std::ifstream in(folder / "index.html", std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), text);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);  // no partial file left
  const consoleart::Status missing = write_gallery((folder / "none").string(), page);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.reason().why, consoleart::Why::output);
  fs::remove_all(folder);
}

TEST(GalleryFiles, AFolderStandsForItsArtFilesInNameOrder) {
  char pattern[] = "/tmp/glyph2png-gallery-files-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  for (const char* name : {"b.ans", "A.XB", "FILE_ID.DIZ", "notes.nfo", "x.apf", "pic.asc.txt", "readme.md",
                           "old.ans.png", "index.html", ".hidden.ans", "tool.exe", "pack.ZIP"}) {
    std::ofstream(folder / name) << "art";
  }
  // A pack by its signature alone, whatever its name says.
  std::ofstream(folder / "release") << "PK\x03\x04";
  fs::create_directory(folder / "sub.ans");  // a folder, whatever its name: not art
  const consoleart::Result<std::vector<std::string>> files = gallery_files({"one.ans", folder.string(), "two.bin"});
  ASSERT_TRUE(files.ok());
  const std::string in = folder.string() + "/";
  const std::vector<std::string> expected = {"one.ans",          in + "A.XB",      in + "FILE_ID.DIZ", in + "b.ans",
                                             in + "notes.nfo",   in + "pack.ZIP",    in + "pic.asc.txt", in + "release",
                                             in + "x.apf",       "two.bin"};
  EXPECT_EQ(*files, expected);
  fs::remove_all(folder);
}

TEST(GalleryFiles, ThePageGoesIntoTheOneFolderOfTheFiles) {
  char pattern[] = "/tmp/glyph2png-gallery-folder-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  fs::create_directory(root + "/art");
  fs::create_symlink("art", root + "/link");
  struct Case {
    std::vector<std::string> files;
    std::string output_dir;
    std::string folder;  // empty: refused
  };
  const Case cases[] = {
      {{"a.ans", "b.ans"}, "", "."},
      {{root + "/art/a.ans", root + "/art/b.ans"}, "", root + "/art"},
      {{root + "/art/a.ans", root + "/art/../art/b.ans", root + "/link/c.ans"}, "", root + "/art"},  // one folder
      {{"/a.ans"}, "", "/"},
      {{root + "/art/a.ans", "b.ans"}, "out", "out"},
      {{root + "/art/a.ans", root + "/b.ans"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.back() + " " + c.output_dir);
    const consoleart::Result<std::string> folder = gallery_folder(c.files, c.output_dir);
    if (c.folder.empty()) {
      ASSERT_FALSE(folder.ok());
      EXPECT_EQ(folder.reason().why, consoleart::Why::refused);
      continue;
    }
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(*folder, c.folder);
  }
  EXPECT_EQ(gallery_heading(root + "/link/."), "art");
  // A pack's page is linked from the page of the folder its own folder lies in, and from no other.
  struct Link {
    std::string page_folder;
    std::string pack_folder;
    std::string link;
  };
  const Link links[] = {
      {root + "/art", root + "/art/pack", "pack/index.html"},
      {root + "/link", root + "/art/../art/pack", "pack/index.html"},
      {".", "pack", "pack/index.html"},
      {root, root + "/art/pack", ""},
      {root + "/art", root + "/pack", ""},
  };
  for (const Link& l : links) {
    SCOPED_TRACE(l.page_folder + " " + l.pack_folder);
    EXPECT_EQ(page_link(l.page_folder, l.pack_folder), l.link);
  }
  fs::remove_all(root);
}

// A pack's member links to its PNGs below the pack's folder, its own folders kept, and shows the
// name the pack gives it.
TEST(GalleryFiles, AMembersEntryLinksBelowThePacksFolder) {
  struct Case {
    const char* folder;
    const char* output;
    const char* thumbnail;
    const char* picture_link;
    const char* thumbnail_link;
  } const cases[] = {
      {"pack", "pack/a.ans.png", "pack/a.ans.thumb.png", "a.ans.png", "a.ans.thumb.png"},
      {"out/pack", "out/pack/sub/b c.ans.png", "out/pack/sub/b c.ans.thumb.png", "sub/b c.ans.png",
       "sub/b c.ans.thumb.png"},
      {"/srv/p/", "/srv/p/x.png", "", "x.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Picture picture;
    picture.output = c.output;
    picture.thumbnail = c.thumbnail;
    picture.columns = 80;
    picture.rows = 25;
    const GalleryEntry entry = member_entry("Sub/B C.ANS", c.folder, picture);
    EXPECT_EQ(entry.picture, c.picture_link);
    EXPECT_EQ(entry.thumbnail, c.thumbnail_link);
    EXPECT_EQ(entry.name, "Sub/B C.ANS");
    EXPECT_EQ(entry.columns, 80);
    EXPECT_EQ(entry.rows, 25);
    EXPECT_FALSE(entry.sauce);
  }
}

}  // namespace
}  // namespace glyph2png
