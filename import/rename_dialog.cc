// The rename question of the conference-list reconciliation.
#include "import/rename_dialog.h"

#include <cstdio>

namespace import {

namespace {

// The format must take the number first and the text second. A name too long for the buffer loses
// its tail, and the result is still terminated.
std::string Line(const char* format, unsigned number, const std::string& text) {
  char buf[kDialogLineSize];
  std::snprintf(buf, sizeof buf, format, number, text.c_str());
  return buf;
}

}  // namespace

std::array<std::string, 6> Rename_Dialog_Lines(unsigned packet_number, const std::string& packet_name,
                                               unsigned stored_number, const std::string& stored_name,
                                               const std::string& label) {
  char rename_this[kDialogLineSize];
  // The label is padded or cut to exactly 20 characters, so this line is 15 + 20 + 7 = 42 long
  // whatever the label.
  std::snprintf(rename_this, sizeof rename_this, "1. Rename this %-20.20s       ", label.c_str());
  return {
      Line("The mail packet reports conference number %u is named %s", packet_number, packet_name),
      Line("Skimbit has conference number %u listed as %s", stored_number, stored_name),
      rename_this,
      "2. Rename ALL conferences                 ",
      "3. Abort PKTLOAD so you can check CONTROL.DAT",
      "4. Continue without any action            ",
  };
}

Rename_Action Ask_Rename(const std::array<std::string, 6>& lines, long ticks, bool* rename_all,
                         Ask_Function ask) {
  if (*rename_all) return Rename_Action::Rename;
  const char* text[7];
  // These pointers borrow from lines and hold only while the caller's array lives unchanged.
  for (size_t i = 0; i < lines.size(); ++i) text[i] = lines[i].c_str();
  // ask gets no count, so the null pointer marks the end of the lines.
  text[6] = nullptr;
  // The result is a position in "1234", not the key itself: key "2" arrives as 1.
  switch (ask(text, "1234", ticks)) {
    case 0:
      return Rename_Action::Rename;
    // Set through the caller's pointer, so the same flag must be passed for each mismatch.
    case 1:
      *rename_all = true;
      return Rename_Action::Rename;
    case 2:
      return Rename_Action::Abort;
    default:  // 3, or -1 when the time ran out
      return Rename_Action::Keep;
  }
}

}  // namespace import
