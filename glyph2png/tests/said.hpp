// What a result says, for the tests' comparisons: nothing when it is done, else its reason's line.
#pragma once

#include <string>

#include "result.hpp"

namespace glyph2png {

template <class T>
std::string said(const consoleart::Result<T>& result) {
  return result ? std::string{} : result.reason().text;
}

}  // namespace glyph2png
