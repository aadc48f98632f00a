// The ANSI welcome screen: drawing rules, the command table, the shared
// parameter ring, and the saved screen image.
#include <fstream>
#include <string>

#include "import/welcome.h"
#include "platform/file.h"
#include "support/ui_fixture.h"
#include "ui/dialogs.h"

// Feeds ANSI text to the renderer and compares characters and attributes on the emulated console,
// or in the saved image. Text row 0 lies on screen row 2, so expected rows are two higher than the
// text suggests. render() reuses an open window, so a test closes it with wclose() when the next
// text should start afresh.
class WelcomeTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    dir_ = ::testing::TempDir();
    if (dir_.back() != '/') dir_ += '/';
  }
  // Renders text into a full-screen window of blanks in attribute 7.
  void render(const std::string& text, int attr = 7, int line_end = 1) {
    // Opening only when no window exists lets a test change the screen between two calls and go on
    // drawing in the same window.
    if (kit::winfo.total == 0) {
      ASSERT_GT(kit::wopen(0, 0, kit::vinfo.numrows - 1, 79, 5, 7, 7), 0);
    }
    RenderAnsi_Set_Attribute(attr);
    RenderAnsi(text.c_str(), line_end);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
    return dir_ + name;
  }
  std::string dir_;
};

TEST_F(WelcomeTest, PlainTextLandsTwoRowsDownAndIsSaved) {
  // The 0x1A byte ends the text as in DOS files, so "hidden" must not appear and row 5 stays
  // blank.
  std::string src = write("plain.txt", "line one\r\nline two\r\nline three\r\n\x1Ahidden\r\n");
  std::string image = dir_ + "WELCOME.SK2";
  platform::remove_file(image);
  kit::fill_(0, 0, 24, 79, 'x', 0x4E);  // what was on the screen before
  ASSERT_EQ(0, ShowWelcomeScreen(src.c_str(), image.c_str()));
  std::string data;
  ASSERT_EQ(0, platform::read_file(image, &data));
  ASSERT_EQ(4000u, data.size());
  auto cell_text = [&](int r, int c, int len) {
    std::string s;
    // The image holds 25 x 80 cells of two bytes, character then attribute, 4000 in all; row 3,
    // column 0 starts at byte 480.
    for (int i = 0; i < len; ++i) s += data[static_cast<size_t>(2 * (r * 80 + c + i))];
    return s;
  };
  EXPECT_EQ("line one", cell_text(2, 0, 8));
  EXPECT_EQ("line two", cell_text(3, 0, 8));
  EXPECT_EQ("line three", cell_text(4, 0, 10));
  for (int r : {0, 1, 5, 24}) EXPECT_EQ(std::string(80, ' '), cell_text(r, 0, 80)) << r;
  for (size_t i = 1; i < data.size(); i += 2) ASSERT_EQ(7, data[i]) << i;
  EXPECT_EQ(0, kit::winfo.total);
  EXPECT_EQ('x', ch(2, 0));  // the window is closed again
}

TEST_F(WelcomeTest, OnlyTheFirstMegabyteOfAHugeFileIsRead) {
  // Over 1 MiB of cursor-home sequences, then text that would show on row 2.
  std::string homes;
  while (homes.size() <= (1u << 20)) homes += "\x1b[H";
  std::string src = write("huge.ans", homes + "late");
  std::string image = dir_ + "HUGE.SK2";
  ASSERT_EQ(0, ShowWelcomeScreen(src.c_str(), image.c_str()));
  std::string data;
  ASSERT_EQ(0, platform::read_file(image, &data));
  ASSERT_EQ(4000u, data.size());
  EXPECT_EQ(std::string::npos, data.find('l'));
}

TEST_F(WelcomeTest, UnreadableSourceIsSkipped) {
  std::string image = dir_ + "NONE.SK2";
  platform::remove_file(image);
  EXPECT_EQ(-1, ShowWelcomeScreen((dir_ + "missing.ans").c_str(), image.c_str()));
  EXPECT_FALSE(platform::file_exists(image));
  EXPECT_EQ(0, kit::winfo.total);
}

TEST_F(WelcomeTest, ColoursAndCursorCommands) {
  struct Case {
    const char* name;
    std::string text;
    int start_attr;
    int row, col;          // where to look
    std::string expect;    // characters there
    int attr;              // their attribute
    int end_attr;          // attribute after the text
  } cases[] = {
      {"bold yellow", "\x1b[1;33mHi", 7, 2, 0, "Hi", 0x0E, 0x0E},
      {"reset", "\x1b[1;33mA\x1b[0mB", 7, 2, 1, "B", 0x07, 0x07},
      {"empty m", "\x1b[mA", 0x1E, 2, 0, "A", 0x1E, 0x1E},
      {"empty first H parameter", "\x1b[;5HZ", 7, 2, 4, "Z", 7, 7},
      {"H without parameters", "abc\ndef\x1b[HZ", 7, 2, 0, "Zbc", 7, 7},
      {"H row and column", "\x1b[3;10fQ", 7, 4, 9, "Q", 7, 7},
      {"background and reverse", "\x1b[44;31mR\x1b[7mV", 7, 2, 0, "RV", 0x14, 0x41},
      {"blink and underline colour", "\x1b[5;4mU", 7, 2, 0, "U", 0x81, 0x81},
      {"hidden", "\x1b[42;8mH", 7, 2, 0, "H", 0x22, 0x22},
      {"intensity off", "\x1b[1m\x1b[2mI", 7, 2, 0, "I", 7, 7},
      {"cursor moves", "\x1b[5B\x1b[10CX\x1b[2AY\x1b[3DZ", 7, 5, 9, "Z Y", 7, 7},
      {"up stops at row 0", "\x1b[99AW", 7, 2, 0, "W", 7, 7},
      {"left stops at column 0", "ab\x1b[9DW", 7, 2, 0, "Wb", 7, 7},
      {"right past 79 wraps", "\x1b[85CX", 7, 3, 0, "X", 7, 7},
      {"save/restore ignored", "\x1b[s\x1b[uAB", 7, 2, 0, "AB", 7, 7},
      {"unused parameters stay queued", "\x1b[2;7A\x1b[BX", 7, 9, 0, "X", 7, 7},
      {"ESC[K then text", "\x1b[KAB", 7, 2, 0, "AB", 7, 7},
      {"ESC[J left pending", "\x1b[Jtext\x1b[0mQ", 0x1E, 2, 0, "Q ", 0x1E, 0x1E},
      {"ESC inside a sequence", "\x1b[1\x1b[;33mY", 7, 2, 0, "Y", 0x0E, 0x0E},
      {"long line wraps at 80", std::string(85, 'w') + "!", 7, 3, 4, "w!", 7, 7},
  };
  for (const Case& c : cases) {
    kit::videoinit(25, 80);
    render(c.text, c.start_attr);
    EXPECT_EQ(c.expect, row(c.row, c.col, static_cast<int>(c.expect.size()))) << c.name;
    EXPECT_EQ(c.attr, attr(c.row, c.col)) << c.name;
    EXPECT_EQ(c.end_attr, RenderAnsi_Attribute()) << c.name;
    kit::wclose();
  }
}

TEST_F(WelcomeTest, ClearCommands) {
  render("top\n\x1b[44m\x1b[2JX");
  // Masks out the foreground, as only the background shows on a cleared cell.
  EXPECT_EQ(0x10, attr(0, 0) & 0xF0);      // cleared in the current colour (blue)
  EXPECT_EQ("X", row(3, 0, 1));             // the cursor did not move
  EXPECT_EQ(' ', ch(2, 0));
  EXPECT_EQ(7, RenderAnsi_Attribute());     // and the colour is reset
  kit::wclose();

  // Opens the window first, so that the dots filled in next are not wiped by opening it.
  render("");
  kit::fill_(0, 0, 24, 79, '.', 7);
  // After six letters, moving back 4 puts the cursor in column 2; the erase runs from there to
  // column 79 and leaves the dots on row 3.
  render("abcdef\x1b[4D\x1b[KZ");
  EXPECT_EQ("abZ   ", row(2, 0, 6));
  EXPECT_EQ(' ', ch(2, 79));
  EXPECT_EQ('.', ch(3, 0));
}

TEST_F(WelcomeTest, RowsPastTheScreenAndPast49AreNotDrawn) {
  std::string text;
  for (int i = 0; i < 60; ++i) {
    text += "L";
    text += std::to_string(i);
    text += "\n";
  }
  kit::videoinit(25, 80);
  render(text);
  EXPECT_EQ("L0", row(2, 0, 2));
  EXPECT_EQ("L22", row(24, 0, 3));  // text row 22 on the last screen row
  kit::wclose();

  kit::videoinit(50, 80);
  render(text);
  // On 50 lines the last screen row is 49, which holds text row 47.
  EXPECT_EQ("L47", row(49, 0, 3));
  kit::wclose();
  // A cursor move far down and text there: nothing drawn, nothing broken.
  render("\x1b[9999;1HFar\x1b[1;1HNear");
  EXPECT_EQ("Near", row(2, 0, 4));
}

TEST_F(WelcomeTest, LineEndsIgnoredWhenAsked) {
  // With line_end 0 the newline neither moves the cursor nor leaves a character.
  render("ab\ncd", 7, 0);
  EXPECT_EQ("abcd", row(2, 0, 4));
}

TEST_F(WelcomeTest, OverlongParametersAndFullRingStayInBounds) {
  render("\x1b[" + std::string(200, '7') + "mA");  // pending buffer overflows
  EXPECT_EQ("A", row(2, 0, 1));
  EXPECT_EQ(7, attr(2, 0));
  kit::wclose();
  std::string many = "\x1b[";
  for (int i = 0; i < 100; ++i) many += "1;";
  // The colour of B is deliberately left unchecked; what counts is that text after the overflow is
  // still drawn.
  many += "33mB";  // more parameters than the ring holds
  render(many);
  EXPECT_EQ("B", row(2, 0, 1));
}
