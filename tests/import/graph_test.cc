// The import's summary line and message graph on an 80 x 25 screen: graph
// row r is screen row 3 + r.
#include <string>

#include "import/graph.h"
#include "support/ui_fixture.h"

namespace {

// Drives the graph and summary calls and reads the text screen back cell by cell. The fixture
// opens the graph before a test and closes it afterwards. In between, Graph_New_Conference takes a
// row, Graph_Update fills in its counts and bar, and Graph_Current_Row gives that row in screen
// coordinates, unlike the graph rows that grow and gch take.
constexpr int kTop = 3;  // screen row of graph row 0

}  // namespace

class GraphTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_EQ(0, Graph_Open("Conference"));
  }
  // CloseRestoresTheScreen has already closed the graph when this runs, so Graph_Close must bear a
  // second call.
  void TearDown() override {
    Graph_Close();
    ConsoleTest::TearDown();
  }
  static std::string grow(int r, int c, int len) { return row(kTop + r, c, len); }
  static int gch(int r, int c) { return ch(kTop + r, c); }
};

TEST_F(GraphTest, HeaderAndFrame) {
  EXPECT_EQ("Message Graph", row(2, 33, 13));
  EXPECT_EQ(205, gch(0, 0));
  EXPECT_EQ(209, gch(0, 20));
  EXPECT_EQ(209, gch(0, 28));
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(179, gch(r, 20));
    EXPECT_EQ(179, gch(r, 28));
  }
  // Scale labels read downwards, one digit per row: column 54 holds 1, 0, 0 for 100. Labels stand
  // 5 columns apart and rise by 20, so a cell is worth 4 messages.
  EXPECT_EQ("1    1    1    1    1    2", grow(1, 54, 26));
  EXPECT_EQ("2    4    6    8    0    2    4    6    8    0", grow(2, 34, 46));
  EXPECT_EQ("Conference", grow(3, 3, 10));
  EXPECT_EQ("Total", grow(3, 22, 5));
  EXPECT_EQ("0    0    0    0    0    0    0    0    0    0    0", grow(3, 29, 51));
  EXPECT_EQ(197, gch(4, 20));
  EXPECT_EQ(197, gch(4, 28));
  for (int c = 29; c <= 79; c += 5) EXPECT_EQ(194, gch(4, c)) << c;
  EXPECT_EQ(196, gch(4, 30));
  // Conference rows 5..20 start as empty grid rows; row 21 closes the frame.
  for (int r = 5; r <= 20; ++r) {
    EXPECT_EQ(179, gch(r, 20));
    EXPECT_EQ(195, gch(r, 28));
    EXPECT_EQ(' ', gch(r, 30));
  }
  EXPECT_EQ(205, gch(21, 5));
  EXPECT_EQ(207, gch(21, 20));
  EXPECT_EQ(207, gch(21, 28));
  EXPECT_EQ(0x0B, attr(kTop, 0));     // border colour of kind 6
  EXPECT_EQ(0x0F, attr(kTop + 1, 54));  // text colour
  EXPECT_EQ(-1, Graph_Current_Row());
}

TEST_F(GraphTest, BarsAndCounts) {
  struct Case {
    int added, personal;
    // A count is divided by 4 and rounded down, but a nonzero one gets at least 1 cell and none
    // gets more than 50: 3 gives 1, 199 gives 49, 250 gives 50.
    int shade_cells, block_cells;
    const char* counts;
  } cases[] = {
      {3, 0, 1, 0, "  0/  3"},
      {250, 10, 50, 2, " 10/250"},
      {4, 1, 1, 1, "  1/  4"},
      {199, 0, 49, 0, "  0/199"},
      {200, 200, 50, 50, "200/200"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Graph_New_Conference("Conf");
    int colour = Graph_Bar_Colour(n);
    Graph_Update(c.added, c.personal, colour);
    int r = Graph_Current_Row();
    ASSERT_EQ(kTop + 5 + n, r);
    // The caller passes no shade: it changes with the conference, and the fourth row is back at
    // 0xB0.
    int shade = 0xB0 + n % 3;
    for (int i = 0; i < 50; ++i) {
      // Personal mail covers the left end of the bar: with 10 of 250, cells 0 and 1 are solid and
      // 2 to 49 shaded.
      int want = i < c.block_cells ? 0xDB : i < c.shade_cells ? shade : -1;
      if (want < 0) {
        EXPECT_NE(shade, ch(r, 30 + i)) << c.added << " cell " << i;
        continue;
      }
      EXPECT_EQ(want, ch(r, 30 + i)) << c.added << " cell " << i;
      EXPECT_EQ(colour, attr(r, 30 + i));
    }
    EXPECT_EQ(c.counts, row(r, 21, 7));
    EXPECT_EQ(179, ch(r, 20));
    EXPECT_EQ(195, ch(r, 28));
    ++n;
  }
  EXPECT_EQ(10, Graph_Bar_Colour(0));
  EXPECT_EQ(13, Graph_Bar_Colour(1));
  EXPECT_EQ(10, Graph_Bar_Colour(4));
}

TEST_F(GraphTest, NoiseOnlyConferenceKeepsAnEmptyRow) {
  Graph_New_Conference("Noise");
  Graph_Update(0, 0, 10);
  int r = Graph_Current_Row();
  EXPECT_EQ(" Noise", row(r, 0, 6));
  // Zero counts leave these columns blank instead of showing 0/0.
  EXPECT_EQ("       ", row(r, 21, 7));
  EXPECT_EQ(179, ch(r, 29));
  EXPECT_EQ(' ', ch(r, 30));
}

TEST_F(GraphTest, MoreConferencesThanRowsScroll) {
  for (int i = 0; i < 20; ++i) {
    std::string name = "Conference number " + std::to_string(i) + " long";
    Graph_New_Conference(name.c_str());
    Graph_Update(i + 1, 0, Graph_Bar_Colour(i));
  }
  // 16 rows: conferences 4..19 are shown, the newest on the last row.
  EXPECT_EQ(kTop + 20, Graph_Current_Row());
  EXPECT_EQ(" Conference number 1", row(kTop + 20, 0, 20).substr(0, 20));
  EXPECT_EQ(179, ch(kTop + 20, 20));  // the name is cut before the grid
  EXPECT_EQ("  0/ 20", row(kTop + 20, 21, 7));
  // Four rows have scrolled off, so conference 4 is on top with its i + 1 = 5 messages.
  EXPECT_EQ("  0/  5", row(kTop + 5, 21, 7));
  EXPECT_EQ("  0/ 19", row(kTop + 19, 21, 7));
  EXPECT_EQ(207, ch(kTop + 21, 20));  // the closing line stays
  EXPECT_EQ(194, ch(kTop + 4, 29));   // so does the header
}

TEST_F(GraphTest, CloseRestoresTheScreen) {
  Graph_Close();
  EXPECT_EQ(0, kit::winfo.total);
  EXPECT_EQ(std::string(80, ' '), row(kTop));
  Graph_New_Conference("after close");  // ignored
  EXPECT_EQ(-1, Graph_Current_Row());
}

TEST_F(GraphTest, SummaryLine) {
  Graph_Summary_Open("/home/user/mail/demo.qw1");
  EXPECT_EQ(" Mail Packet:DEMO.QW1", row(1, 0, 21));
  EXPECT_EQ("Total New Mail:", row(1, 31, 15));
  EXPECT_EQ("New Personal Mail:", row(1, 55, 18));
  Graph_Summary_Update(1234, 56);
  EXPECT_EQ("1234 ", row(1, 46, 5));
  EXPECT_EQ("56 ", row(1, 73, 3));
  EXPECT_EQ(0x4F, attr(1, 46));
  Graph_Summary_Open("a-very-long-host-file-name.qwk");
  // The name has columns 13 to 29; a longer one is cut at 17 characters, which keeps column 30
  // blank before the label.
  EXPECT_EQ("A-VERY-LONG-HOST-", row(1, 13, 17));
  EXPECT_EQ(" Total", row(1, 30, 6));
}
