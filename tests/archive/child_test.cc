// Spawn and Switch: start failures and their numbers, exit statuses, the
// launcher prefix, template variables, limits, where the child's standard
// streams go, and the current directory afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "archive/child.h"
#include "child_fixture.h"
#include "ui/kit.h"

// Runs small scripts through Spawn and checks the result, SK2_errno, the child's view of its
// arguments and streams, and the state left behind. A child that ran gives its exit status; a
// refused or failed start gives -1 with a number in SK2_errno. A leading "!" selects the launcher,
// which prints the line and has a lower length limit. Since Spawn leaves the current directory at
// env_.directory, tests that start elsewhere must change directory before each call.
class Spawning : public ChildFixture {};

TEST_F(Spawning, ExitStatusOrStartFailure) {
  script("exits", "exit $1");
  write_file(bin_ + "/notprog", "just text, no program\n");
  std::filesystem::permissions(bin_ + "/notprog", std::filesystem::perms::owner_all);
  write_file(bin_ + "/noexec", "#!/bin/sh\nexit 0\n");  // not executable

  struct Case {
    const char* command;
    int result;
    int error;  // SK2_errno afterwards (it starts at 0)
  };
  // A program not found gives 41, an executable file the system cannot run gives 21, and one
  // without execute permission gives 36. A leading space makes the first word empty, hence 41. A
  // nonzero exit status leaves SK2_errno at 0.
  const Case cases[] = {
      {"exits 0", 0, 0},
      {"exits 7", 7, 0},
      {"exits 255", 255, 0},
      {"no_such_program_here x", -1, 41},
      {" leading-space", -1, 41},
      {"", -1, 41},
      {"notprog", -1, 21},
      {"noexec", -1, 36},
      {"/bin/true", 0, 0},
      {"/nonexistent/program", -1, 41},
      {"!exits 3", 3, 0},
      {"!no_such_program_here", -1, 41},
      {"!notprog", -1, 21},
  };
  for (const Case& c : cases) {
    SK2_errno = 0;
    testing::internal::CaptureStderr();
    int r = Spawn(env_, c.command, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.result, r) << c.command;
    EXPECT_EQ(c.error, SK2_errno) << c.command;
  }
}

TEST_F(Spawning, ProgramsAreNotTakenFromTheCurrentDirectoryThroughPath) {
  // A packet could bring a file named like a packer into the work directory.
  write_file(home_ + "/planted", "#!/bin/sh\nexit 9\n");
  std::filesystem::permissions(home_ + "/planted", std::filesystem::perms::owner_all);
  // An empty PATH element, as before the first or after the last colon, means the current
  // directory, just like ".".
  for (const char* path : {":/usr/bin", ".:/usr/bin", "/usr/bin:", "home:/usr/bin"}) {
    ::setenv("PATH", path, 1);
    ASSERT_EQ(0, platform::change_directory(home_));
    SK2_errno = 0;
    EXPECT_EQ(-1, Spawn(env_, "planted", 1)) << path;
    EXPECT_EQ(41, SK2_errno) << path;
  }
  // A name with a slash is not looked up on PATH, so from root_ the same file does run.
  ASSERT_EQ(0, platform::change_directory(root_));
  EXPECT_EQ(9, Spawn(env_, "home/planted", 1)) << "an explicit path is taken as given";
}

TEST_F(Spawning, SignalledChild) {
  script("killself", "kill -9 $$");
  // A signal is reported as 128 plus its number, 137 for SIGKILL. Through the launcher another
  // base is used and SK2_errno becomes 69.
  EXPECT_EQ(128 + SIGKILL, Spawn(env_, "killself", 0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(SWITCH_SIGNALLED_BASE + SIGKILL, Spawn(env_, "!killself", 0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(69, SK2_errno);
}

TEST_F(Spawning, ArgumentsAreWordsWithWildcardsExpanded) {
  recording_script("rec");
  write_file(home_ + "/A.MSG", "");
  write_file(home_ + "/b.dat", "");
  // The double space yields an empty argument, "*.*" becomes the two files in home_, and "*.NDX"
  // matches nothing and stays as written.
  EXPECT_EQ(0, Spawn(env_, "rec -x  *.* *.NDX last", 1));
  EXPECT_EQ("-x\n\nA.MSG\nb.dat\n*.NDX\nlast\n", args_of("rec"));
}

TEST_F(Spawning, LauncherPrintsTheCommandOnStandardError) {
  recording_script("rec");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, Spawn(env_, "!rec a b", 1));
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ("Executing: rec a b\n", err);
  EXPECT_EQ("", out);
  EXPECT_EQ("a\nb\n", args_of("rec"));
}

TEST_F(Spawning, ChildOutputGoesToStandardErrorAndItsInputIsEmpty) {
  // Our standard input holds a line the child must not see.
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  ASSERT_EQ(6, ::write(fds[1], "hello\n", 6));
  ::close(fds[1]);
  int saved_stdin = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);

  // read succeeds only if a line is waiting, so exit status 3 would mean that the child got our
  // input.
  script("talk", "echo to-out; echo to-err >&2; if read line; then exit 3; fi; exit 0");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int r = Spawn(env_, "talk", 1);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();

  char left[16] = {};
  // All six bytes must still be in the pipe. The write end is closed, so if the child had taken
  // them this would return 0 and not hang.
  ssize_t n = ::read(0, left, sizeof left);
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);

  EXPECT_EQ(0, r) << "the child read our standard input";
  EXPECT_EQ("to-out\nto-err\n", err);
  EXPECT_EQ("", out);
  EXPECT_EQ(6, n);
}

TEST_F(Spawning, CurrentDirectoryBecomesDirectoryAfterTheChild) {
  script("true_", "exit 0");
  std::filesystem::create_directories(root_ + "/elsewhere");
  ASSERT_EQ(0, platform::change_directory(root_ + "/elsewhere"));
  // The directory must change after a plain child, a launched one and a failed start alike.
  for (const char* command : {"true_", "!true_", "no_such_program_here"}) {
    ASSERT_EQ(0, platform::change_directory(root_ + "/elsewhere"));
    testing::internal::CaptureStderr();
    Spawn(env_, command, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(home_, cwd()) << command;
  }
}

namespace {
// Replaces every occurrence of name by value, refusing a result that does
// not fit, as the template variables do.
bool replace_in(char* text, size_t size, const std::string& name, const std::string& value) {
  std::string s = text;
  // The search restarts at the beginning each time, so value must not contain name or the loop
  // would not end.
  for (size_t at; (at = s.find(name)) != std::string::npos;) s.replace(at, name.size(), value);
  // size counts the closing zero, so a text of exactly size characters is refused, and text is
  // then left unchanged.
  if (s.size() >= size) return false;
  std::strcpy(text, s.c_str());
  return true;
}
// "@W@" becomes the 81 characters the longest variable values have.
bool long_values(char* text, size_t size) { return replace_in(text, size, "@W@", std::string(81, 'w')); }
bool names(char* text, size_t size) { return replace_in(text, size, "@DIR@", "/x/y/"); }
}  // namespace

TEST_F(Spawning, TemplateVariablesAreReplacedBeforeTheLineIsCut) {
  recording_script("rec");
  env_.process_vars = names;
  EXPECT_EQ(0, Spawn(env_, "rec @DIR@A.REP", 1));
  EXPECT_EQ("/x/y/A.REP\n", args_of("rec"));
}

TEST_F(Spawning, OverlongCommandsAreRefusedNotCut) {
  recording_script("rec");
  env_.process_vars = long_values;
  std::string word19 = "rec";
  // Builds "rec" and 18 arguments, 19 words, the most a line may have.
  for (int i = 1; i < 19; ++i) word19 += " w";
  struct Case {
    std::string command;
    int result;
    int error;
  };
  // The length counts after replacement: three values give 4 + 3 * 81 + 2 = 249 and fit, four give
  // 331 and do not. The limit is 255 characters, or 127 after a "!".
  const Case cases[] = {
      {"rec " + std::string(251, 'a'), 0, 0},             // 255 characters
      {"rec " + std::string(252, 'a'), -1, 20},           // 256
      {"rec @W@ @W@ @W@", 0, 0},                          // 249 after the variables
      {"rec @W@ @W@ @W@ @W@", -1, 20},                    // 331 after the variables
      {"!rec " + std::string(123, 'a'), 0, 0},            // 127 after the "!"
      {"!rec " + std::string(124, 'a'), -1, 20},          // 128
      {word19, 0, 0},
      {word19 + " w", -1, 20},                            // 20 words
  };
  for (const Case& c : cases) {
    // A recording left by the previous case would make a refused command look as if it had run.
    std::filesystem::remove(root_ + "/rec.args");
    SK2_errno = 0;
    testing::internal::CaptureStderr();
    int r = Spawn(env_, c.command.c_str(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.result, r) << c.command.size() << " chars: " << c.command.substr(0, 20);
    EXPECT_EQ(c.error, SK2_errno) << c.command.size();
    EXPECT_EQ(c.result == 0, !args_of("rec").empty()) << c.command.size();
  }
}

TEST_F(Spawning, ScreenIsKeptInTheTemporaryDirectoryWhileTheChildRuns) {
  write_file(home_ + "/A.MSG", "");
  // The child sees the file list of its directory and of the temporary one.
  script("look", "printf '%s\\n' \"$@\" > " + root_ + "/args; ls " + root_ + "/tmp > " + root_ + "/temp_list");
  kit::prints(3, 4, 0x1E, "screen text");
  EXPECT_EQ(0, Spawn(env_, "look *.*", 1));
  // "*.*" is expanded in home_, so a screen file saved there would show up among the arguments.
  EXPECT_EQ("A.MSG\n", slurp(root_ + "/args")) << "the screen file was in the child's directory";
  EXPECT_NE("", slurp(root_ + "/temp_list")) << "the screen was not saved in Temp_Directory";
  EXPECT_EQ("screen text", kit::row_text(3, 4, 11)) << "the cleared screen was not put back";
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/tmp")) << "the screen file stayed";
}

TEST_F(Spawning, NoChildWhenTheScreenCannotBeSaved) {
  recording_script("rec");
  // Nothing can be created under /proc, so saving the screen fails; Spawn must then return -1
  // without starting the script.
  env_.temp_directory = "/proc/no-such-dir/";
  EXPECT_EQ(-1, Spawn(env_, "rec", 1));
  EXPECT_EQ("", args_of("rec"));
  EXPECT_EQ(home_, cwd());
}
