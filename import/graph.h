// The import's summary line and message graph.
//
// Summary line (screen row 1, over the title bar):
//   col 0   " Mail Packet:" ... packet name (upper case, from column 13)
//   col 31  "Total New Mail:"      run total of new mail at column 46
//   col 55  "New Personal Mail:"   run total of personal mail at column 73
// all in the title bar colour (Menu_select).
//
// Message graph: a window with a border of blanks over the screen from row 2
// down to the last row and across the whole width, titled "Message Graph",
// in the colours of window kind 6.  Graph row r is screen row 3 + r (the row
// under the title); graph column c is screen column c.
//
//   COLUMNS  CONTENT
//   0-19     conference name (from column 1)
//   20       vertical line
//   21-27    "%3d/%3d": personal messages added / messages added
//   28       vertical line
//   29       zero line of the scale
//   30-79    bar: one cell per 4 messages, 50 cells for 0..200
//
//   ROWS                 CONTENT
//   0                    double line, tees at columns 20 and 28
//   1-3                  vertical lines at 20 and 28, scale digits, "Total",
//                        the BBS's word for a conference (Label)
//   4                    single line, crosses at 20 and 28, ticks 29..79 by 5
//   5 .. numrows-5       one row per conference (scrolls when full)
//   numrows-4            double line, closing tees at 20 and 28
//
// The driver calls, in this order:
//   Graph_Summary_Open(packet)        once, after the title screen
//   Graph_Open(label)                 once, after MESSAGES.DAT is opened
//   Graph_New_Conference(name)        when a conference's index is opened
//   Graph_Update(added, personal, Graph_Bar_Colour(n))  after each message,
//                                     n = conferences imported before this one
//   Graph_Summary_Update(mail, personal)  with the run totals
//   Graph_Close()                     from the exit routine
#pragma once

// Writes the summary template and the packet's file name on row 1.
void Graph_Summary_Open(const char* packet_path);
// Shows the run totals of new mail and new personal mail.
void Graph_Summary_Update(long new_mail, long new_personal);

// Opens the graph window and draws its header; 0, or -1 when the window
// cannot be opened (the other calls then do nothing).
int Graph_Open(const char* label);
// Starts the next conference row (scrolling the rows when all are used).
void Graph_New_Conference(const char* name);
// Draws the current row's bars and counts; nothing when added <= 0.
void Graph_Update(int added, int personal, int colour);
// Bar colour for the n-th conference imported: Graph_bars[n % 4].
int Graph_Bar_Colour(int n);
// Closes the graph window (nothing when it is not open).
void Graph_Close();

// Screen row of the current conference row, -1 before the first.
int Graph_Current_Row();
