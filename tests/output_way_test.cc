// How a target is written: beside and renamed only where the rename keeps
// all the user set up, the target itself only where its old bytes can go
// back, nowhere where a new file could not be made.
#include "output_way.h"

#include <gtest/gtest.h>

namespace {

using Way = OutputWay;

struct Case {
  const char* target;
  TargetFacts facts;
  Way way;
};

// An own, plain file in a folder that is held and fits temporary names.
constexpr TargetFacts kPlain = {
    .exists = true, .regular = true, .folder_held = true, .names_fit = true, .readable = true};
constexpr TargetFacts kAbsent = {.folder_held = true, .names_fit = true};

constexpr TargetFacts with(TargetFacts facts, auto change) {
  change(facts);
  return facts;
}

const Case kCases[] = {
    {"a new file", kAbsent, Way::beside_unnamed},
    {"a new file where no file with no name can be had",
     with(kAbsent, [](auto& f) { f.unnamed_failed = true; }), Way::beside_named},
    {"a new file whose folder takes none",
     with(kAbsent, [](auto& f) { f.unnamed_failed = f.beside_failed = true; }), Way::refused},
    {"a new file whose folder cannot be held",
     with(kAbsent, [](auto& f) { f.folder_held = false; }), Way::refused},
    {"a new file too long for a temporary name",
     with(kAbsent, [](auto& f) { f.names_fit = false; }), Way::in_place_new},
    {"a link to nothing", with(kAbsent, [](auto& f) { f.linked = true, f.folder_held = false; }),
     Way::in_place_new},
    {"an own file", kPlain, Way::beside_unnamed},
    {"an own file through a link", with(kPlain, [](auto& f) { f.linked = true; }),
     Way::beside_unnamed},
    {"an own file, named temporary files only",
     with(kPlain, [](auto& f) { f.unnamed_failed = true; }), Way::beside_named},
    {"a file with a second name", with(kPlain, [](auto& f) { f.links = 2; }), Way::in_place},
    {"a file with a second name this user cannot read",
     with(kPlain, [](auto& f) { f.links = 2, f.readable = false; }), Way::refused},
    {"a file mounted on its name", with(kPlain, [](auto& f) { f.mount_point = true; }),
     Way::in_place},
    {"a file whose owner or ACL a new file cannot be given",
     with(kPlain, [](auto& f) { f.unnamed_failed = f.beside_failed = true; }), Way::in_place},
    {"an own file whose folder cannot be held",
     with(kPlain, [](auto& f) { f.folder_held = false; }), Way::in_place},
    {"an own file too long for a temporary name",
     with(kPlain, [](auto& f) { f.names_fit = false; }), Way::in_place},
    {"a write-only file beside which nothing can be made",
     with(kPlain, [](auto& f) { f.readable = false, f.unnamed_failed = f.beside_failed = true; }),
     Way::refused},
    {"a write-only file of its own", with(kPlain, [](auto& f) { f.readable = false; }),
     Way::beside_unnamed},
    {"a device", with(kPlain, [](auto& f) { f.regular = false; }), Way::in_place_device},
    {"a device through a link", with(kPlain, [](auto& f) { f.regular = false, f.linked = true; }),
     Way::in_place_device},
};

TEST(OutputWay, EachKindOfTargetIsWrittenAsARenameOrAnOpenWouldLeaveIt) {
  for (const Case& c : kCases) {
    EXPECT_EQ(int(output_way(c.facts)), int(c.way)) << c.target;
  }
}

// A failed try never leads to the same try again, so the tries end.
TEST(OutputWay, AFailedTryIsNotTriedAgain) {
  for (const Case& c : kCases) {
    TargetFacts facts = c.facts;
    facts.unnamed_failed = true;
    EXPECT_NE(int(output_way(facts)), int(Way::beside_unnamed)) << c.target;
    facts.beside_failed = true;
    const Way way = output_way(facts);
    EXPECT_TRUE(way != Way::beside_unnamed && way != Way::beside_named) << c.target;
  }
}

}  // namespace
