// Names in messages: as they are when they print plainly, else quoted as coreutils' shell-escape.
#include <string>

#include <gtest/gtest.h>

#include "quoting.hpp"

namespace consoleart {
namespace {

TEST(Quoting, ANameWithControlCharactersIsQuotedAsAShellReadsItBack) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      // Printable names stay as they are, spaces, quotes and UTF-8 text included.
      {"boxes.asc", "boxes.asc"},
      {"my art/it's here.ans", "my art/it's here.ans"},
      {"caf\xc3\xa9 \xe2\x98\xba.xp", "caf\xc3\xa9 \xe2\x98\xba.xp"},
      {"", ""},
      // Control characters: quoted runs and $'...' runs, no empty '' between them.
      {"a\nb", "'a'$'\\n''b'"},
      {"\033", "$'\\033'"},
      {"\033[31mred", "$'\\033''[31mred'"},
      {"end\n", "'end'$'\\n'"},
      {"tab\there", "'tab'$'\\t''here'"},
      {"\a\b\f\r\v\x7f\x01", "$'\\a\\b\\f\\r\\v\\177\\001'"},
      {"it's\x01", "'it'\\''s'$'\\001'"},
      {"'\n'", "\\'$'\\n'\\'"},
      {"a b\nc", "'a b'$'\\n''c'"},
      // C1 controls in UTF-8, and bytes that are no UTF-8, go as octal bytes.
      {"x\xc2\x9b" "1m", "'x'$'\\302\\233''1m'"},
      {"bad\xff", "'bad'$'\\377'"},
      {"cut\xe2\x98", "'cut'$'\\342\\230'"},
      {"\xc0\xaf", "$'\\300\\257'"},
      {"\xed\xa0\x80", "$'\\355\\240\\200'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(quoted(c.name), c.shown);
    EXPECT_EQ(needs_quoting(c.name), c.shown != c.name);
    // What goes to the terminal has no control byte left.
    for (const char byte : quoted(c.name)) {
      EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f);
    }
  }
}

TEST(Quoting, AValueIsBetweenQuotesAndALineHasNoControlByteLeft) {
  EXPECT_EQ(quoted_value("9"), "'9'");
  EXPECT_EQ(quoted_value(""), "''");
  EXPECT_EQ(quoted_value("9\n"), "'9'$'\\n'");
  EXPECT_EQ(one_line("the loader said: a\nb\033[2J"), "the loader said: a?b?[2J");
  EXPECT_EQ(one_line("caf\xc3\xa9"), "caf\xc3\xa9");
}

}  // namespace
}  // namespace consoleart
