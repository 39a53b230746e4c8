// Conversions shared among forked workers, their records on pipes, taken back in the callers' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gallery.hpp"

namespace glyph2png {

// One conversion's record as a worker sends it to the parent, and back: whether it converted,
// its lines for standard error, its gallery entry (when it converted).
struct MemberDone {
  bool converted = false;
  std::vector<std::string> lines;
  GalleryEntry entry;
};
// The record of the conversion at index. Taken records leave bytes.
std::string member_record(std::uint32_t index, const MemberDone& done);
// Whole records from the front of bytes, each into done[index] (an index past done's end is
// dropped), the bytes of a record not yet whole left in bytes.
void take_member_records(std::string& bytes, std::vector<std::optional<MemberDone>>& done);

// How many processes convert count pictures: 1 (this one, no fork) below a few pictures, else a
// few, never more than the processors this process may run on.
unsigned worker_count(std::size_t count);

// Runs work(0) .. work(count - 1) in worker_count(count) processes (each its share in turn, one
// picture at a time), or in this one when that is 1 or no worker can be forked, and calls
// finished(i, done) in this process for every i in order, as soon as each and all before it are
// done. A conversion whose worker ended before telling of it gets lost(i) instead. A worker ends
// with this process, removing its partial file as this process does.
void convert_in_order(std::size_t count, const std::function<MemberDone(std::size_t)>& work,
                      const std::function<void(std::size_t, MemberDone&)>& finished,
                      const std::function<MemberDone(std::size_t)>& lost);

}  // namespace glyph2png
