// The BBS's welcome screen: an ANSI text drawn into a full-screen window and
// kept as a screen image for the interactive reader.
//
// Screen image file WELCOME.SK2 (no header):
//   OFFSET            SIZE  MEANING
//   2*(r*cols + c)    1     character of the cell at row r, column c (CP437)
//   2*(r*cols + c)+1  1     its attribute (bits 0-2 foreground, 3 intensity,
//                           4-6 background, 7 blink)
//   numrows * numcols * 2 bytes in all (4,000 on an 80 x 25 screen).
//
// Drawing: the text's row r, column c lands on window row r + 2, column c,
// counted from the window's top-left corner; text rows past 49 or past the
// screen are not drawn, columns run 0..79.
#pragma once

// Shows source (its first 1 MiB) in a window over the whole screen, saves the
// drawn screen to target, then waits for a key at most 182 ticks.  0 when shown and saved
// (a failed write of the image is not reported), -1 when the source cannot
// be read or the window cannot be opened.
int ShowWelcomeScreen(const char* source, const char* target);

// Interprets an ANSI text into the active window.  With line_end 1 a line
// end goes to column 0 of the next row; with 0 line ends are ignored.  The
// current attribute carries over between calls.
void RenderAnsi(const char* text, int line_end);

// The current attribute of the interpreter (7 after ShowWelcomeScreen starts).
int RenderAnsi_Attribute();
void RenderAnsi_Set_Attribute(int attr);
