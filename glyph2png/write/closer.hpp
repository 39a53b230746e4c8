// Closing the descriptors of replaced files on a thread of their own, off the conversion's way.
#pragma once

namespace glyph2png {

// Closes fd soon on the closer thread, or now when no thread can be had for it. The last close of
// a file no longer named frees its blocks, which on a file system that discards them waits for
// the disk.
void close_later(int fd);

// A file that a PNG replaces is freed on a thread of its own once the PNG has its name; returns once
// every one replaced so far is freed.
void let_go_of_replaced_files();

}  // namespace glyph2png
