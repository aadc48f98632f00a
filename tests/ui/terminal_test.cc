// The console demo program run for real: inside a tmux pseudo-terminal (the
// title screen, status line, dialog and question where they belong, and the
// terminal given back afterwards, also after a crash), and headless with its
// output on standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string demo_path() { return std::string(MAIL_BINARY_DIR) + "/console_demo"; }

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class Tmux {
 public:
  Tmux() : socket_("mailui" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {}
  ~Tmux() { tmux("kill-server"); }
  std::string tmux(const std::string& args) { return run("tmux -L " + socket_ + " " + args + " 2>&1"); }
  void start(const std::string& shell_cmd) {
    tmux("-f /dev/null new-session -d -x 80 -y 25 \"" + shell_cmd + "\"");
    tmux("set-option -g remain-on-exit on");
  }
  std::vector<std::string> screen() { return lines_of(tmux("capture-pane -p")); }
  // Waits until some screen line contains text.
  // Generous: a loaded machine is slow to draw.
  bool wait_for(const std::string& text, int ms = 30000) { return wait_for_any({text}, ms); }
  bool wait_for_any(const std::vector<std::string>& texts, int ms = 30000) {
    for (int t = 0; t < ms; t += 100) {
      for (const std::string& l : screen())
        for (const std::string& text : texts)
          if (l.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void keys(const std::string& k) { tmux("send-keys " + k); }

 private:
  std::string socket_;
  static inline int count_ = 0;
};

bool have_tmux() { return run("command -v tmux").find("tmux") != std::string::npos; }

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string scratch(const std::string& name) { return ::testing::TempDir() + "/" + name + std::to_string(getpid()); }

}  // namespace

TEST(Terminal, DemoDrawsWhereThePartsGoAndRestoresTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(0, access(demo_path().c_str(), X_OK)) << "build the console_demo target";
  std::string before = scratch("stty-before"), after = scratch("stty-after");
  Tmux t;
  t.start("printf 'shell line\\n'; stty -g > " + before + "; " + demo_path() + "; echo demo-exit=\\$?; stty -g > " +
          after + "; sleep 30");
  ASSERT_TRUE(t.wait_for("WARNING"));
  auto s = t.screen();
  ASSERT_GE(s.size(), 25u);
  EXPECT_EQ(0u, s[0].find(" Demo status line"));  // status line, row 0
  EXPECT_EQ(0u, s[1].find(" Console demo"));      // title bar, row 1
  EXPECT_NE(std::string::npos, s[22].find("Compiled on "));
  EXPECT_NE(std::string::npos, s[23].find("Packet import demonstration"));
  EXPECT_NE(std::string::npos, s[10].find("WARNING"));  // dialog rows 10 to 14
  EXPECT_NE(std::string::npos, s[12].find("This is a warning dialog"));
  EXPECT_NE(std::string::npos, s[14].find("Press a key"));
  EXPECT_NE(std::string::npos, s[5].find("\u2592\u2592\u2592"));  // background in CP437 shade
  EXPECT_EQ(std::string::npos, s[0].find("shell line"));          // alternate screen

  // Shrinking the terminal cuts the picture; growing it back while the
  // dialog waits brings the whole screen back, drawn again.
  t.tmux("resize-window -x 40 -y 12");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  t.tmux("resize-window -x 80 -y 25");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  s = t.screen();
  ASSERT_GE(s.size(), 25u);
  EXPECT_NE(std::string::npos, s[12].find("This is a warning dialog"));
  EXPECT_NE(std::string::npos, s[22].find("Compiled on "));
  EXPECT_EQ(0u, s[1].find(" Console demo"));

  t.keys("x");
  ASSERT_TRUE(t.wait_for("QUESTION"));
  s = t.screen();
  EXPECT_EQ(std::string::npos, s[12].find("This is a warning dialog"));  // closed
  t.keys("3");
  ASSERT_TRUE(t.wait_for("demo-exit=12"));
  s = t.screen();
  EXPECT_NE(std::string::npos, s[0].find("shell line"));  // the shell's screen is back
  for (const std::string& l : s) EXPECT_EQ(std::string::npos, l.find("Compiled on")) << l;
  ASSERT_TRUE(t.wait_for("demo-exit"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(slurp(before), slurp(after));  // terminal modes restored
  EXPECT_FALSE(slurp(before).empty());
}

TEST(Terminal, CrashAndSignalsStillRestoreTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(0, access(demo_path().c_str(), X_OK)) << "build the console_demo target";
  struct Case {
    const char* name;
    const char* args;
    const char* key;  // sent once the dialog shows; empty: SIGTERM instead
    const char* exit;  // the shell's report: 128 + the signal
  } cases[] = {
      {"crash", "--crash", "x", "demo-exit=139"},
      {"interrupt", "", "C-c", "demo-exit=130"},
      {"terminate", "", "", "demo-exit=143"},
  };
  for (const Case& c : cases) {
    std::string before = scratch(std::string("stty-b-") + c.name), after = scratch(std::string("stty-a-") + c.name);
    std::string pidfile = scratch(std::string("pid-") + c.name);
    Tmux t;
    // The shell traps SIGINT so that it outlives the interrupted program;
    // the program takes over the process whose id the inner shell wrote.
    t.start("trap 'echo' INT; printf 'shell line\\n'; stty -g > " + before +
            "; sh -c 'echo \\$\\$ > " + pidfile + "; ASAN_OPTIONS=handle_segv=0 exec " + demo_path() + " " +
            c.args + " 2>/dev/null'; echo demo-exit=\\$?; stty -g > " + after + "; sleep 30");
    ASSERT_TRUE(t.wait_for("WARNING")) << c.name;
    if (*c.key) {
      t.keys(c.key);
    } else {
      pid_t pid = static_cast<pid_t>(std::stol(slurp(pidfile)));
      ASSERT_GT(pid, 1);
      ASSERT_EQ(0, kill(pid, SIGTERM));
    }
    ASSERT_TRUE(t.wait_for(c.exit)) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto s = t.screen();
    EXPECT_NE(std::string::npos, s[0].find("shell line")) << c.name;
    EXPECT_EQ(slurp(before), slurp(after)) << c.name;
  }
}

TEST(Terminal, CtrlZGivesTheTerminalBackAndFgRedraws) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(0, access(demo_path().c_str(), X_OK)) << "build the console_demo target";
  std::string before = scratch("stty-z1"), stopped = scratch("stty-z2");
  Tmux t;
  t.start("bash --norc --noprofile -i");  // job control needs an interactive shell
  ASSERT_TRUE(t.wait_for_any({"$", "#"}));
  t.keys("'stty -g > " + before + "; " + demo_path() + "' Enter");
  ASSERT_TRUE(t.wait_for("WARNING"));
  t.keys("C-z");
  ASSERT_TRUE(t.wait_for("Stopped"));
  t.keys("'stty -g > " + stopped + "; fg' Enter");
  ASSERT_TRUE(t.wait_for("This is a warning dialog"));  // drawn again after fg
  auto s = t.screen();
  ASSERT_GE(s.size(), 25u);
  EXPECT_EQ(0u, s[1].find(" Console demo"));
  EXPECT_NE(std::string::npos, s[10].find("WARNING"));
  t.keys("x");
  ASSERT_TRUE(t.wait_for("QUESTION"));
  t.keys("4");
  t.keys("'echo demo-exit=$?' Enter");
  EXPECT_TRUE(t.wait_for("demo-exit=13"));
  EXPECT_EQ(slurp(before), slurp(stopped));  // the shell had its modes while we were stopped
  EXPECT_FALSE(slurp(before).empty());
}

TEST(Terminal, HeadlessDemoWritesPlainLinesAndTakesDefaults) {
  ASSERT_EQ(0, access(demo_path().c_str(), X_OK)) << "build the console_demo target";
  int status = 0;
  std::string err = run(demo_path() + " </dev/null 2>&1 >/dev/null", &status);
  EXPECT_EQ(9, status);  // the timed question timed out at once
  auto lines = lines_of(err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(" Console demo - Packet import demonstration", lines[0]);
  int status_lines = 0;
  for (const std::string& l : lines)
    if (l.find("Importing message") != std::string::npos) ++status_lines;
  EXPECT_GE(status_lines, 1);
  EXPECT_LT(status_lines, 20);  // throttled, but the last one always comes out
  EXPECT_NE(std::string::npos, err.find(" Importing message 20 ...\n Demo status line\n"));
  EXPECT_NE(std::string::npos, err.find(" Demo status line\nWARNING: This is a warning dialog\n"));
  EXPECT_NE(std::string::npos, err.find("QUESTION: Pick a number 1, 2, 3 or 4\n  (no answer)"));
  EXPECT_EQ(std::string::npos, err.find('\x1b'));  // nothing drawn

  std::string answered = run("printf 'k2' | " + demo_path() + " --headless 2>/dev/null", &status);
  EXPECT_EQ(11, status);  // 'k' closed the dialog, '2' answered
  EXPECT_TRUE(answered.empty());
}
