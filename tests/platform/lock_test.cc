// Lock files: shared locks go together, an exclusive one excludes every
// other, and a lock ends with its handle.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/lock.h"
#include "support/scratch_dir.h"

namespace {

using platform::File_Lock;
using platform::LockKind;

TEST(FileLock, Conflicts) {
  struct Case {
    LockKind first, second;
    int result;  // of the second lock while the first is held
  };
  const Case cases[] = {
      {LockKind::Shared, LockKind::Shared, 0},
      {LockKind::Shared, LockKind::Exclusive, EWOULDBLOCK},
      {LockKind::Exclusive, LockKind::Shared, EWOULDBLOCK},
      {LockKind::Exclusive, LockKind::Exclusive, EWOULDBLOCK},
  };
  testing_support::Scratch_Dir dir{"lock"};
  const std::string path = dir.path() + "/L.LCK";
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first) * 2 + static_cast<int>(c.second));
    File_Lock a, b;
    ASSERT_EQ(a.try_lock(path, c.first), 0);
    EXPECT_EQ(b.try_lock(path, c.second), c.result);
    EXPECT_EQ(b.held(), c.result == 0);
    a.unlock();
    b.unlock();
    // Free again once the first is gone.
    EXPECT_EQ(b.try_lock(path, c.second), 0);
  }
}

TEST(FileLock, MissingDirectoryIsAnError) {
  File_Lock l;
  EXPECT_EQ(l.try_lock("/nonexistent-dir-for-lock/L.LCK", LockKind::Shared), ENOENT);
  EXPECT_FALSE(l.held());
}

}  // namespace
