// An existing output in a sticky folder is refused where an open with
// O_CREAT would be: another user's file in a folder others may write, at the
// levels Linux's protected_regular and protected_fifos are set to.
#include <gtest/gtest.h>

#include "sticky_folder_posix.h"

namespace {

constexpr uid_t kUser = 1000, kFolderOwner = 2000, kOther = 3000;

struct Case {
  const char* what;
  mode_t folder_mode;
  mode_t file_kind;
  uid_t file_owner;
  int regular_level, fifo_level;
  bool forbidden;
};

const Case kCases[] = {
    {"another's file in /tmp, protected", S_ISVTX | 0777, S_IFREG, kOther, 1, 0, true},
    {"the same, protection off", S_ISVTX | 0777, S_IFREG, kOther, 0, 0, false},
    {"the user's own file", S_ISVTX | 0777, S_IFREG, kUser, 2, 2, false},
    {"the folder owner's file", S_ISVTX | 0777, S_IFREG, kFolderOwner, 2, 2, false},
    {"a folder that is not sticky", 0777, S_IFREG, kOther, 2, 2, false},
    {"a sticky folder only its group may write, level 1", S_ISVTX | 0775, S_IFREG, kOther, 1, 1,
     false},
    {"a sticky folder only its group may write, level 2", S_ISVTX | 0775, S_IFREG, kOther, 2, 0,
     true},
    {"a sticky folder no one else may write", S_ISVTX | 0755, S_IFREG, kOther, 2, 2, false},
    {"another's pipe, pipes protected", S_ISVTX | 0777, S_IFIFO, kOther, 0, 1, true},
    {"another's pipe, only files protected", S_ISVTX | 0777, S_IFIFO, kOther, 1, 0, false},
    {"another's device, never", S_ISVTX | 0777, S_IFCHR, kOther, 2, 2, false},
};

TEST(StickyFolder, RefusesWhereAnOpenWithCreateWould) {
  for (const Case& c : kCases) {
    struct stat folder = {}, file = {};
    folder.st_mode = S_IFDIR | c.folder_mode;
    folder.st_uid = kFolderOwner;
    file.st_mode = c.file_kind | 0666;
    file.st_uid = c.file_owner;
    EXPECT_EQ(sticky_folder_forbids(folder, file, kUser, c.regular_level, c.fifo_level),
              c.forbidden)
        << c.what;
  }
}

}  // namespace
