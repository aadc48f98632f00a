// Error numbering: the strings table, the store-error mapping and file
// errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "util/errors.h"

namespace {

TEST(StringsTable, SelectedTexts) {
  struct Case {
    int n;
    const char* want;
  } cases[] = {
      {0, "No error"},
      {5, "Access to the  requested file was denied"},  // two blanks, as shown
      {35, "File already exists"},
      {36, "Unknown error code"},
      {39, "Executible file is corrupt"},
      {49, "Unkown error from ZIP/UNZIP"},
      {75, "Disk is full"},
      {81, "Number entered is too large"},
      {82, "No"},
      {84, "YyNn"},
      {88, "Sunday"},
      {106, "December"},
      {117, "Delete $ ? [Y/N]"},
      {127, "Read marked messages now? [Y/N]"},
      {128, "Key value already exists"},
      {129, "Could not delete since pointer's don't match"},
      {161, "No more records availble"},
      {182, "Fractal out of range: should be 0 to 100"},
      {183, "No current record for isam datno"},
      {197, "1st byte of data record eqauls delete flag"},
      {208, "Internal Database already initialized"},
      {218, "Multi-user interefernce"},
      {235, "Exceeded RETRY_LIMIT"},
      {236, "Internal Database Error 200"},
      {240, "Internal Database Error 206"},
      {256, "Internal Database Error 222"},
      {257, "Internal Database Error 225"},
      {264, "Internal Database Error 233"},
      {270, "Internal Database Error 240"},
      {271, "Internal Database Error 968"},
      {284, "Internal Database Error 984"},
      {285, "Internal Database Error 992"},
      {290, "Internal Database Error 998"},
      {291, "Illegal conference for the copy command"},
      {299, "reverse"},
      {300, "[F1] Help \xFE [/] or [F10] Menu \xFE [Enter] Next unread msg \xFE [H]int line cycle"},
      {305, "[R]eply to msg \xFE [S]ave msg \xFE [T]hread sort \xFE [U]n prefix \xFE [W]indow toggle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // EXPECT_STREQ compares characters, not pointers, so the table may keep its texts anywhere.
    EXPECT_STREQ(c.want, Get_String(c.n));
  }
  // Outside the table: a text, never a stray pointer.
  EXPECT_STREQ("Unknown error code", Get_String(-1));
  // The last case above is 305, so 306 is the first number past the end of the table.
  EXPECT_STREQ("Unknown error code", Get_String(306));
}

TEST(StringsTable, StoreErrorTextsFollowTheMapping) {
  // Every code 236..290 names the store error it comes from.
  for (int e = 0; e < 1000; ++e) {
    int code = KbaseError_To_SKError(e);
    // Codes below 236 have worded texts without the store number, and unmapped errors give 0, so
    // both are skipped. Error 206 maps to 240 and must read "Internal Database Error 206".
    if (code < 236) continue;
    SCOPED_TRACE(e);
    EXPECT_EQ("Internal Database Error " + std::to_string(e), Get_String(code));
  }
}

// The cases sit on the edges of the mapped runs, where a wrong bound would show: 203 gives 239,
// 204 and 205 give 0, and 206 goes on with 240. The codes run on without a gap while the store
// errors do not, so no single offset fits.
TEST(StoreErrors, Mapping) {
  struct Case {
    int e;
    int want;
  } cases[] = {
      {0, 0},     {1, 0},     {2, 128},   {5, 131},   {6, 0},     {9, 0},     {10, 132},
      {12, 134},  {60, 182},  {61, 0},    {99, 0},    {100, 183}, {101, 184}, {125, 208},
      {126, 0},   {139, 0},   {140, 209}, {141, 0},   {145, 0},   {146, 210}, {149, 213},
      {150, 0},   {152, 0},   {153, 214}, {154, 215}, {155, 0},   {157, 0},   {158, 216},
      {160, 218}, {161, 0},   {179, 0},   {180, 219}, {196, 235}, {197, 0},   {199, 0},
      {200, 236}, {203, 239}, {204, 0},   {205, 0},   {206, 240}, {222, 256}, {223, 0},
      {225, 257}, {228, 260}, {229, 0},   {230, 261}, {233, 264}, {234, 0},   {235, 265},
      {240, 270}, {241, 0},   {967, 0},   {968, 271}, {970, 273}, {971, 0},   {973, 0},
      {974, 274}, {984, 284}, {985, 0},   {991, 0},   {992, 285}, {994, 287}, {995, 0},
      {996, 288}, {998, 290}, {999, 0},   {-1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    EXPECT_EQ(c.want, KbaseError_To_SKError(c.e));
  }
}

// Both entry points must agree: one takes the error number as an argument, the other picks it up
// from errno. EIO and even 0 end at 36, the "Unknown error code" text.
TEST(FileErrors, Mapping) {
  struct Case {
    int err;
    int want;
  } cases[] = {
      {ENOENT, 41}, {EACCES, 5}, {EPERM, 5}, {EROFS, 5}, {EBADF, 6}, {ENOSPC, 36}, {EIO, 36}, {0, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Cleared before both calls, since neighbouring cases want the same code (5 three times
    // running) and a left-over value would pass.
    SK2_errno = 0;
    MB_SetFileError(c.err);
    EXPECT_EQ(c.want, SK2_errno);
    // Set after the first check, as the calls before it may change errno.
    errno = c.err;
    SK2_errno = 0;
    SK2_GetFileError();
    EXPECT_EQ(c.want, SK2_errno);
  }
  // SK2_errno is global, so later tests in this process would otherwise start with 36.
  SK2_errno = 0;
}

}  // namespace
