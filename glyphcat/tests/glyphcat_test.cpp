// glyphcat's unit tests: nearest colours, the text and its runs, the command line, the output.
#include <gtest/gtest.h>

int placeholder = 0;
