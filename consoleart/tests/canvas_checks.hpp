// Test support: two SAUCE records compared field by field, so that a failure names the field.
#pragma once

#include <gtest/gtest.h>

#include "scene.hpp"

namespace consoleart::testing {

inline void expect_same_sauce(const scene::Sauce& a, const scene::Sauce& b) {
  EXPECT_EQ(a.present, b.present);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.author, b.author);
  EXPECT_EQ(a.group, b.group);
  EXPECT_EQ(a.date, b.date);
  EXPECT_EQ(a.file_size, b.file_size);
  EXPECT_EQ(a.data_type, b.data_type);
  EXPECT_EQ(a.file_type, b.file_type);
  EXPECT_EQ(a.tinfo, b.tinfo);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.font_name, b.font_name);
  EXPECT_EQ(a.comments, b.comments);
}

}  // namespace consoleart::testing
