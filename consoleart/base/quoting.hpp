// Names shown in messages: quoted as a shell reads them back when they hold control characters.
#pragma once

#include <string>

namespace consoleart {

// The name as it is when every byte of it prints plainly (text in UTF-8, no control character);
// else quoted as coreutils' shell-escape style quotes it, so that a shell reads the very bytes
// back and the terminal is handed none that moves it: 'a'$'\n''b', $'\033'. Control characters
// are bytes 0x00-0x1F and 0x7F, the C1 controls U+0080-U+009F, and bytes that are no UTF-8.
std::string quoted(const std::string& name);

// A value the user gave, shown between single quotes: 'value', or quoted() when it needs more.
std::string quoted_value(const std::string& value);

// Whether quoted() would change the name.
bool needs_quoting(const std::string& name);

// The text with any control byte left in it (from a source that is not a name) shown as '?', so
// that a message is one line that drives no terminal.
std::string one_line(std::string text);

}  // namespace consoleart
