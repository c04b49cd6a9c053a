// The per cent a progress line shows: never 100 before the end, for any size.
#include "progress.h"

#include <gtest/gtest.h>

namespace {

TEST(Progress, PerCentIsWholeOnlyAtTheEnd) {
  struct Case {
    uint64_t done, total;
    int expected;
  };
  const uint64_t big = uint64_t{30} << 30;  // the text of four billion samples
  for (const Case& c : {Case{0, 100, 0}, {1, 100, 1}, {99, 100, 99}, {100, 100, 100},
                        {1, 3, 33}, {2, 3, 66}, {big / 2, big, 50}, {big - 1, big, 99},
                        {big, big, 100}, {5, 0, 100}}) {
    EXPECT_EQ(per_cent(c.done, c.total), c.expected) << c.done << " of " << c.total;
  }
}

}  // namespace
