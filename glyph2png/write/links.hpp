// Following a path's symbolic links, and telling one that reaches this process's descriptors.
#pragma once

#include <optional>
#include <string>

namespace glyph2png {

// What a path reaches through a process's open descriptors (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N): it names whatever the descriptor holds, not a file with a folder of its own.
struct DescriptorName {
  bool found = false;  // some step of the path's chain of links is an entry of /proc
  int own = -1;        // that entry's descriptor, when it is one of this process's
};

DescriptorName descriptor_named(const std::string& path);

// The path at the end of path's chain of symbolic links (path itself when it is none), so that
// writing there leaves every link in place; nullopt when the chain is too long to follow (ELOOP).
std::optional<std::string> end_of_links(const std::string& path);

}  // namespace glyph2png
