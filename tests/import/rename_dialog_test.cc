// The rename question: its lines and the answers.
#include <gtest/gtest.h>

#include "import/rename_dialog.h"

namespace import {
namespace {

// Checks the two halves of the question apart from any screen: the text builder, and the mapping
// from an answer to an action. Answer() takes the place of the menu, with its reply and call count
// in globals.
TEST(RenameDialog, Lines) {
  auto lines = Rename_Dialog_Lines(5, "New Name", 5, "Old Name", "Folder");
  EXPECT_EQ(lines[0], "The mail packet reports conference number 5 is named New Name");
  EXPECT_EQ(lines[1], "Skimbit has conference number 5 listed as Old Name");
  // The label is padded to 20 columns and followed by 7 blanks: "Folder" takes 6, so 14 are added,
  // and the line is 42 characters long.
  EXPECT_EQ(lines[2], "1. Rename this Folder" + std::string(14, ' ') + std::string(7, ' '));
  EXPECT_EQ(lines[3], "2. Rename ALL conferences                 ");
  EXPECT_EQ(lines[4], "3. Abort PKTLOAD so you can check CONTROL.DAT");
  EXPECT_EQ(lines[5], "4. Continue without any action            ");
  // A label longer than 20 characters is cut to 20.
  EXPECT_EQ(Rename_Dialog_Lines(1, "a", 1, "b", std::string(30, 'L'))[2],
            "1. Rename this " + std::string(20, 'L') + std::string(7, ' '));
}

int g_answer = -1;
int g_asked = 0;
// Returns the scripted reply as a 0-based index into "1234", or -1 for none. The lines must end
// with a null pointer, or the count would run on.
int Answer(const char* const* lines, const char* keys, long) {
  ++g_asked;
  int n = 0;
  while (lines[n]) ++n;
  EXPECT_EQ(n, 6);
  EXPECT_STREQ(keys, "1234");
  return g_answer;
}

TEST(RenameDialog, Answers) {
  struct Case {
    int answer;
    Rename_Action action;
    bool rename_all;
  };
  const Case cases[] = {
      {0, Rename_Action::Rename, false},
      {1, Rename_Action::Rename, true},
      {2, Rename_Action::Abort, false},
      {3, Rename_Action::Keep, false},
      {-1, Rename_Action::Keep, false},  // no answer in time
  };
  auto lines = Rename_Dialog_Lines(5, "New", 5, "Old", "Conference");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    g_answer = c.answer;
    bool all = false;
    EXPECT_EQ(Ask_Rename(lines, 182, &all, Answer), c.action);
    EXPECT_EQ(all, c.rename_all);
  }
  // After "2" the run renames without asking.
  g_asked = 0;
  // The reply would mean Keep, so a result of Rename can come only from the flag.
  g_answer = 3;
  bool all = true;
  EXPECT_EQ(Ask_Rename(lines, 182, &all, Answer), Rename_Action::Rename);
  EXPECT_EQ(g_asked, 0);
}

}  // namespace
}  // namespace import
