// The format choice, REXPaint compositing against hand-made layers, the cell counts, and the no-cells message.
#include <gtest/gtest.h>
