// Exit statuses of packers and unpackers turned into error numbers, run
// through stand-in packers that exit with a forced status.
#include <gtest/gtest.h>

#include "archive/runners.h"
#include "child_fixture.h"

class Runners : public ChildFixture {};

namespace {

struct StatusCase {
  Runner runner;
  const char* name;
  int status;  // -1: the program cannot be started
  int error;   // SK2_errno after a run that started at 0 (0: success)
};

// Different statuses can end in one number: Arj 1 and 9 both give 62. UnArj shares Arj's numbers
// (3 gives 56 for both), but UnArc has its own, 54 against 53 for Arc.
const StatusCase kStatusCases[] = {
    {Runner::Arc, "Arc", 0, 0},      {Runner::Arc, "Arc", 1, 53},     {Runner::Arc, "Arc", -1, 41},
    {Runner::Lzh, "Lzh", 2, 63},     {Runner::Zoo, "Zoo", 9, 65},
    {Runner::UnArc, "UnArc", 0, 0},  {Runner::UnArc, "UnArc", 3, 54}, {Runner::UnLzh, "UnLzh", 1, 64},
    {Runner::UnZoo, "UnZoo", 255, 66},
    {Runner::Arj, "Arj", 0, 0},      {Runner::Arj, "Arj", 1, 62},     {Runner::Arj, "Arj", 2, 55},
    {Runner::Arj, "Arj", 3, 56},     {Runner::Arj, "Arj", 4, 57},     {Runner::Arj, "Arj", 5, 58},
    {Runner::Arj, "Arj", 6, 59},     {Runner::Arj, "Arj", 7, 60},     {Runner::Arj, "Arj", 8, 61},
    {Runner::Arj, "Arj", 9, 62},     {Runner::Arj, "Arj", -1, 41},    {Runner::UnArj, "UnArj", 3, 56},
    {Runner::UnArj, "UnArj", 11, 62},
    {Runner::Zip, "Zip", 0, 0},      {Runner::Zip, "Zip", 2, 44},     {Runner::Zip, "Zip", 3, 44},
    {Runner::Zip, "Zip", 4, 45},     {Runner::Zip, "Zip", 11, 45},    {Runner::Zip, "Zip", 12, 46},
    {Runner::Zip, "Zip", 13, 46},    {Runner::Zip, "Zip", 14, 47},    {Runner::Zip, "Zip", 15, 48},
    {Runner::Zip, "Zip", 1, 44},     {Runner::Zip, "Zip", 18, 44},    {Runner::Zip, "Zip", -1, 41},
    {Runner::UnZip, "UnZip", 0, 0},  {Runner::UnZip, "UnZip", 1, 0}, {Runner::UnZip, "UnZip", 2, 51},
    {Runner::UnZip, "UnZip", 3, 51}, {Runner::UnZip, "UnZip", 4, 49}, {Runner::UnZip, "UnZip", 50, 47},
    {Runner::UnZip, "UnZip", 51, 52}, {Runner::UnZip, "UnZip", 9, 49}, {Runner::UnZip, "UnZip", -1, 41},
};

}  // namespace

TEST_F(Runners, ExitStatusBecomesErrorNumber) {
  script("packer", "exit $1");
  for (const StatusCase& c : kStatusCases) {
    // A status below 0 picks a name that no script was written for, so the start itself fails.
    // Otherwise the number becomes the script's $1 and comes back as its exit status.
    std::string line = c.status < 0 ? "no_such_packer x" : "packer " + std::to_string(c.status);
    // Zip leaves a number that is already set, so without this reset a row could be judged by the
    // error of the row before.
    SK2_errno = 0;
    int r = Run_Packer(env_, c.runner, line);
    // The result follows the error number, not the status: UnZip with status 1 must still return
    // 0.
    EXPECT_EQ(c.error == 0 ? 0 : -1, r) << c.name << " status " << c.status;
    EXPECT_EQ(c.error, SK2_errno) << c.name << " status " << c.status;
  }
}

TEST_F(Runners, ZipKeepsAnErrorNumberAlreadySet) {
  script("packer", "exit $1");
  // Started from 0, status 1 would give 44. The run must still return -1, but the earlier 37
  // stays.
  SK2_errno = 37;
  EXPECT_EQ(-1, Zip(env_, "packer 1"));
  EXPECT_EQ(37, SK2_errno);
}

TEST_F(Runners, UnpackLines) {
  struct Case {
    Runner runner;
    std::string command;
    std::string archive;
    std::string line;  // "" when refused
    int error;
  };
  const std::string long_path = "/" + std::string(115, 'p');  // 116 characters
  // UnZip and UnArj commands lose their trailing blanks before one blank and the archive are
  // added; UnArc keeps them, so two blanks become three. The longest line accepted has 127
  // characters: 10 + 1 + 116 passes, 11 + 1 + 116 = 128 gives 20.
  const Case cases[] = {
      {Runner::UnZip, "!unzip -ojqq", "/d/P.QWK", "!unzip -ojqq /d/P.QWK", 0},
      {Runner::UnZip, "!unzip -o   ", "/d/P.QWK", "!unzip -o /d/P.QWK", 0},
      {Runner::UnArj, "!arj e -y  ", "/d/P.QWK", "!arj e -y /d/P.QWK", 0},
      {Runner::UnArc, "!arc x  ", "/d/P.QWK", "!arc x   /d/P.QWK", 0},
      {Runner::UnLzh, "", "/d/P.QWK", " /d/P.QWK", 0},
      {Runner::UnZip, "unzip", "", "unzip", 0},
      {Runner::UnZip, "!unzip -o", "/d/my packet.qwk", "", 19},
      {Runner::UnZip, "!unzip -oj", long_path, "!unzip -oj " + long_path, 0},  // 127
      {Runner::UnZip, "!unzip -ojq", long_path, "", 20},                        // 128
      {Runner::UnArc, "!arc x     ", long_path, "", 20},  // blanks kept: 128
  };
  for (const Case& c : cases) {
    std::string line;
    SK2_errno = 0;
    int r = Build_Unpack_Line(c.runner, c.command, c.archive, &line);
    EXPECT_EQ(c.error == 0 ? 0 : -1, r) << c.command << "|" << c.archive;
    EXPECT_EQ(c.error, SK2_errno) << c.command << "|" << c.archive;
    if (r == 0) {
      EXPECT_EQ(c.line, line);
    }
  }
}

TEST_F(Runners, RefusedUnpackLineRunsNothing) {
  recording_script("unz");
  // The archive comes before the command here, the other way round than in Build_Unpack_Line. The
  // blank in its name causes the refusal, and the recording script would show its arguments had it
  // been started.
  EXPECT_EQ(-1, UnZip(env_, "/d/a b.qwk", "unz"));
  EXPECT_EQ(19, SK2_errno);
  EXPECT_EQ("", args_of("unz"));
}
