// The command file: which lines become commands, and the command messages
// with and without the door's control name.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/commands.h"

namespace {

// Turns the list into one text, "[keyword|conference|message]" for each command, so a single
// comparison covers the number, the order and the empty parts.
std::string Joined(const std::vector<repmake::Command>& commands) {
  std::string s;
  for (const auto& c : commands) s += "[" + c.keyword + "|" + c.conference + "|" + c.message + "]";
  return s;
}

TEST(CommandFile, UsableLines) {
  struct Case {
    const char* what;
    std::string file;
    std::string commands;
  };
  // An empty expected text means that the line is skipped without an error. In the last case 74
  // blanks and the 6 characters of "ADD 12" fill a piece of 80 exactly, so "DROP 9" starts the
  // next piece and becomes a command of its own.
  const Case cases[] = {
      {"ADD and DROP", "ADD 12\nDROP 7\n", "[ADD|12|][DROP|7|]"},
      {"RESET with a message", "RESET 3 1500\n", "[RESET|3|1500]"},
      {"CR LF line ends", "ADD 12\r\nDROP 7\r\n", "[ADD|12|][DROP|7|]"},
      {"runs of blanks", "  ADD    12   \n", "[ADD|12|]"},
      {"last line without its end", "DROP 7", "[DROP|7|]"},
      {"empty line and blank line", "\n   \nADD 1\n", "[ADD|1|]"},
      {"lower-case keyword", "add 12\nDrop 7\n", ""},
      {"keyword without conference", "ADD\nDROP  \n", ""},
      {"RESET without message", "RESET 3\n", ""},
      {"unknown keyword", "JOIN 3\n", ""},
      {"words are not checked", "ADD Main\n", "[ADD|Main|]"},
      {"a long line is read in pieces of 80", std::string(74, ' ') + "ADD 12" + "DROP 9\n",
       "[ADD|12|][DROP|9|]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile file(c.file);
    EXPECT_EQ(Joined(repmake::Read_Commands(file)), c.commands);
  }
}

TEST(CommandFile, Messages) {
  struct Case {
    const char* what;
    repmake::Command command;
    std::string control_name;
    const char* to;
    uint16_t conference;
    const char* subject;
    const char* text;
  };
  // The message is addressed to the control name only if the conference is a usable number.
  // Otherwise, as with "Main" or 65533, To stays empty and the conference is 0, but the text still
  // carries the word as it was given.
  const Case cases[] = {
      {"ADD without a control name", {"ADD", "12", ""}, "", "", 0, "ADD", "ADD 12"},
      {"DROP without a control name", {"DROP", "7", ""}, "", "", 0, "DROP", "DROP 7"},
      {"RESET without a control name", {"RESET", "3", "1500"}, "", "", 0, "RESET 1500", "RESET 3 1500"},
      {"ADD to the door", {"ADD", "12", ""}, "QMAIL", "QMAIL", 12, "ADD", "ADD 12"},
      {"RESET to the door", {"RESET", "300", "1500"}, "QMAIL", "QMAIL", 300, "RESET 1500", "RESET 300 1500"},
      {"a word that is no conference number", {"ADD", "Main", ""}, "QMAIL", "", 0, "ADD", "ADD Main"},
      {"a special conference number", {"DROP", "65533", ""}, "QMAIL", "", 0, "DROP", "DROP 65533"},
  };
  auto m = std::make_unique<t_SK2_Msg>();
  // A field that Command_Message forgets would read as 0x55 bytes and fail the checks for zero
  // below.
  std::memset(m.get(), 0x55, sizeof *m);  // every header field is set or cleared
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    repmake::Command_Message(c.command, "TEST", "JOHN DOE", c.control_name, m.get());
    EXPECT_STREQ(m->To, c.to);
    EXPECT_STREQ(m->From, "JOHN DOE");
    EXPECT_STREQ(m->BBS, "TEST");
    // The plus sign passes a promoted copy, so EXPECT_EQ does not bind a reference to the header
    // field itself.
    EXPECT_EQ(+m->Conf_nbr, +c.conference);
    EXPECT_STREQ(m->Subj, c.subject);
    EXPECT_STREQ(m->text, c.text);
    // The size does not count the final zero: "ADD 12" gives 6.
    EXPECT_EQ(+m->Text_size, static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(+m->flags, 0);
    EXPECT_EQ(+m->date, 0);
    EXPECT_EQ(+m->Msg_nbr, 0);
  }
}

}  // namespace
