// CONTROL.DAT and DOOR.ID reading: line buffers, the comma rule, door kinds,
// DOOR.ID keys, names from the packet kept inside their directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/control.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace import {
namespace {

// Builds small CONTROL.DAT and DOOR.ID texts in memory and checks what the import code reads from
// them. A control text goes through one Control_Reader in file order: header, user, conferences,
// trailer; the position left by one read is where the next one starts. The door tests apply
// DOOR.ID lines to a Door_Settings that already holds values. The tests that need real files use a
// scratch directory, where door kinds are told from file names and packet files are removed.
std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// A reader of lines positioned after a one-conference list, at the trailer.
Control_Reader At_Trailer(const std::vector<std::string>& trailer) {
  std::vector<std::string> lines = {"B", "W", "P", "S", "1,ID", "d", "u", "", "", "", "0", "0", "Main"};
  lines.insert(lines.end(), trailer.begin(), trailer.end());
  Control_Reader r(TextFile(Join(lines)));
  Control_Header h;
  r.read_header(&h);
  Control_User u;
  r.read_user(&u);
  Control_Conference cf;
  r.read_conference(&cf);
  return r;
}

// A complete small CONTROL.DAT of two conferences.
std::vector<std::string> Sample() {
  return {"  The Demo Board  ", "Springfield, OR", "555-1234", "Jane Sysop, and co",
          "123,DEMO", "06-22-1993,14:30:00", "  John Doe  ", "", "0", "3", "1",
          "0", "Main Board", "7", "  A very long conference name  ",
          "HELLO", "NEWS", "GOODBYE", "0", "3", "John Doe", "John", "Springfield"};
}

TEST(ControlReader, ReadsAWholeFile) {
  Control_Reader r(TextFile(Join(Sample())));
  Control_Header h;
  ASSERT_EQ(r.read_header(&h), 0);
  EXPECT_EQ(h.bbs_name, "The Demo Board");
  EXPECT_EQ(h.where, "Springfield, OR");
  EXPECT_EQ(h.phone, "555-1234");
  EXPECT_EQ(h.sysop_name, "Jane Sysop");
  EXPECT_EQ(h.reg_number, 123);
  EXPECT_EQ(h.bbs_id, "DEMO");
  Control_User u;
  r.read_user(&u);
  EXPECT_EQ(u.user_name, "John Doe");
  EXPECT_EQ(u.remove_file, "");
  EXPECT_EQ(u.conf_count, 2);
  Control_Conference c;
  r.read_conference(&c);
  EXPECT_EQ(c.number, 0);
  EXPECT_EQ(c.name, "Main Board");
  r.read_conference(&c);
  EXPECT_EQ(c.number, 7);
  // The two leading blanks count towards the 20, which leaves 18 characters of the name itself.
  EXPECT_EQ(c.name, "A very long confer");  // 20 characters, then trimmed
  Control_Trailer t;
  r.read_trailer(&t);
  EXPECT_EQ(t.welcome, "HELLO");
  EXPECT_EQ(t.news, "NEWS");
  EXPECT_EQ(t.goodbye, "GOODBYE");
  // A wrong count stops the test here, before the values are looked at.
  ASSERT_EQ(t.user_info_count, 3u);
  EXPECT_EQ(t.user_info[0], "John Doe");
  EXPECT_EQ(t.user_info[2], "Springfield");
  // A slot past the count can still be read and is empty.
  EXPECT_EQ(t.user_info[3], "");

  // The list can be read again for the import.
  r.rewind_to_conferences();
  // c still holds conference 7 from the earlier loop over the list, so this name can only come
  // from a new read.
  r.read_conference(&c);
  EXPECT_EQ(c.name, "Main Board");
}

TEST(ControlReader, Line5AndIdentifier) {
  struct Case {
    std::string line5;
    int result;
    uint16_t reg;
    std::string id;
  };
  // The number before the comma is kept in 16 bits: 65536 becomes 0, while 20001 fits. The
  // identifier is cut to 8 characters first and trimmed after, so " AB CD  XYZ" becomes " AB CD  "
  // and then "AB CD". An identifier that is empty or could act as a path makes the header fail.
  const Case cases[] = {
      {"0,MYBBS", 0, 0, "MYBBS"},
      {"20001,MYBBS", 0, 20001, "MYBBS"},
      {"65536,X", 0, 0, "X"},                    // 16 bits kept
      {"12,ABCDEFGHIJK", 0, 12, "ABCDEFGH"},     // first 8 characters
      {"12, AB CD  XYZ", 0, 12, "AB CD"},        // cut, then trimmed
      {"junk,ID,MORE", 0, 0, "ID,MORE"},          // text after the first comma
      {"12 MYBBS", -1, 0, ""},                    // no comma
      {"12,", -1, 12, ""},                        // empty identifier
      {"12,   ", -1, 12, ""},
      {"12,../x", -1, 12, "../x"},                // would leave the home directory
      {"12,/etc/x", -1, 12, "/etc/x"},
      {"12,..", -1, 12, ".."},
      {"12,A\\B", -1, 12, "A\\B"},
      {"12,C:X", -1, 12, "C:X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line5);
    auto lines = Sample();
    lines[4] = c.line5;
    Control_Reader r(TextFile(Join(lines)));
    Control_Header h;
    EXPECT_EQ(r.read_header(&h), c.result);
    // For a refused line just the result is checked; the reg and id in those rows are not
    // compared.
    if (c.result == 0) {
      EXPECT_EQ(h.reg_number, c.reg);
      EXPECT_EQ(h.bbs_id, c.id);
    }
  }
}

TEST(ControlReader, HeaderFieldCuts) {
  struct Case {
    const char* what;
    size_t line;  // 0-based line replaced
    std::string text;
    // A pointer to member lets one loop check a different header field for each row.
    std::string Control_Header::*field;
    std::string want;
  };
  const std::string s90(90, 'n');
  const std::string s50(50, 's');
  // Cutting comes before trimming. In the last sysop row, 44 letters, two blanks and a "b" are cut
  // at 45, which leaves the letters and one blank; trimming then gives 44 letters. An 80-byte
  // buffer keeps 79 characters because the end byte takes one place.
  const Case cases[] = {
      {"name cut by its 80-byte buffer", 0, s90, &Control_Header::bbs_name, std::string(79, 'n')},
      {"sysop cut at 45", 3, s50, &Control_Header::sysop_name, std::string(45, 's')},
      {"sysop cut at comma then trimmed", 3, " Bob ,Jones", &Control_Header::sysop_name, "Bob"},
      {"sysop 45 then trimmed", 3, std::string(44, 'a') + "  b", &Control_Header::sysop_name,
       std::string(44, 'a')},
      {"phone buffer 30", 2, std::string(29, '1'), &Control_Header::phone, std::string(29, '1')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto lines = Sample();
    lines[c.line] = c.text;
    Control_Reader r(TextFile(Join(lines)));
    Control_Header h;
    // The result is not checked, since a line longer than its buffer can shift what the later
    // fields read.
    r.read_header(&h);
    EXPECT_EQ(h.*c.field, c.want);
  }
}

TEST(ControlReader, OverlongLineShiftsLaterReads) {
  // A phone line longer than its 30-byte buffer spills into the sysop read,
  // exactly as the packet format has always been read.
  auto lines = Sample();
  // 29 characters and the end byte fill the 30-byte buffer. "XYZ" stays unread, and the next read
  // takes it as the sysop line.
  lines[2] = std::string(29, '1') + "XYZ";
  Control_Reader r(TextFile(Join(lines)));
  Control_Header h;
  r.read_header(&h);
  EXPECT_EQ(h.phone, std::string(29, '1'));
  EXPECT_EQ(h.sysop_name, "XYZ");
  // Cut at its comma, "Jane Sysop, and co" leaves " and co", 7 characters and so under the limit
  // of 8, trimmed to "and co".
  EXPECT_EQ(h.bbs_id, "and co");  // line 5 now reads the sysop line
}

TEST(ControlReader, EarlyEndRepeatsTheLineBuffer) {
  // Ends after line 3: line 4 repeats the phone, line 5 has no comma.
  Control_Reader r(TextFile(Join({"B", "W", "555,1"})));
  Control_Header h;
  EXPECT_EQ(r.read_header(&h), 0);  // line 5 re-reads "555,1"
  // The sysop read finds no more data and sees "555,1" again; the comma rule cuts it to "555".
  EXPECT_EQ(h.sysop_name, "555");
  EXPECT_EQ(h.reg_number, 555);
  EXPECT_EQ(h.bbs_id, "1");
  Control_User u;
  r.read_user(&u);
  EXPECT_EQ(u.user_name, "555,1");
  EXPECT_EQ(u.conf_count, 556);
  Control_Trailer t;
  r.read_trailer(&t);
  // The trailer does not repeat the old buffer: past the end of the data its names are empty.
  EXPECT_EQ(t.welcome, "");
  // With no count line to read, the count becomes 25, the upper limit, and the values stay empty.
  EXPECT_EQ(t.user_info_count, 25u);
  for (const auto& v : t.user_info) EXPECT_EQ(v, "");
}

TEST(ControlReader, Line8AndConferenceCount) {
  struct Case {
    std::string line8;
    std::string line11;
    std::string remove;
    uint16_t count;
  };
  const Case cases[] = {
      {"", "0", "", 1},
      {"   ", "4", "", 5},
      {"BLT-0.1", "65535", "BLT-0.1", 0},          // 16-bit wrap
      {"C:\\PCB\\GEN\\BLT1", "x", "BLT1", 1},       // unreadable count is 0
      {"../../etc/passwd", "2", "passwd", 3},       // reduced to its file-name part
      {"/etc/x", "2", "x", 3},
      {"..", "2", "", 3},
      {"C:..", "2", "", 3},
      {"sub/.", "2", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line8);
    auto lines = Sample();
    lines[7] = c.line8;
    // The sample still lists two conferences whatever is put here. This does no harm to the test,
    // which stops reading after the user part.
    lines[10] = c.line11;
    Control_Reader r(TextFile(Join(lines)));
    Control_Header h;
    r.read_header(&h);
    Control_User u;
    r.read_user(&u);
    EXPECT_EQ(u.remove_file, c.remove);
    EXPECT_EQ(u.conf_count, c.count);
  }
}

TEST(ControlReader, UserInfoCount) {
  struct Case {
    const char* what;
    std::vector<std::string> tail;  // lines after the unused one
    size_t count;
    std::vector<std::string> values;  // first values expected
  };
  std::vector<std::string> thirty;
  // The count line says 30 and 30 values follow, but the count is held to 25.
  thirty.push_back("30");
  for (int i = 0; i < 30; ++i) thirty.push_back("v" + std::to_string(i));
  // A first count of 0 makes the reader take the next line as the count, so here 25 is the count
  // and "w0" the first value. A second 0 is final.
  std::vector<std::string> zero25 = {"0", "25"};
  for (int i = 0; i < 25; ++i) zero25.push_back("w" + std::to_string(i));
  const Case cases[] = {
      {"plain count", {"2", "a", "b", "c"}, 2, {"a", "b", ""}},
      {"count 0 then the real count", zero25, 25, {"w0", "w1"}},
      {"count 0 then 0", {"0", "0", "a"}, 0, {""}},
      {"no count line", {}, 25, {"", ""}},
      {"more than 25", thirty, 25, {"v0", "v1"}},
      {"fewer values than the count", {"3", "a"}, 3, {"a", "", ""}},
      {"negative count", {"-2", "a"}, 0, {""}},
      {"value cut by its 40-byte buffer", {"1", std::string(45, 'q')}, 1, {std::string(39, 'q')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The "x" fills the unused fourth line, so that the row's tail starts exactly at the count
    // line.
    std::vector<std::string> trailer = {"WEL", "NEWS", "BYE", "x"};
    trailer.insert(trailer.end(), c.tail.begin(), c.tail.end());
    Control_Reader r = At_Trailer(trailer);
    Control_Trailer t;
    r.read_trailer(&t);
    EXPECT_EQ(t.user_info_count, c.count);
    // The expected values may run past the count: with a count of 2, the third entry must be empty
    // although a "c" follows in the file.
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(t.user_info[i], c.values[i]) << i;
  }
}

TEST(ControlReader, TrailerNamesAreWholeLines) {
  // Each name is its own line: an 11- or 12-character DOS name is kept whole
  // and the next name is read from the next line; a longer line keeps 12
  // characters and never spills over.
  struct Case {
    const char* what;
    std::vector<std::string> trailer;
    const char *welcome, *news, *goodbye, *first_value;
  };
  // "WELCOMEFILE.TXT" has 15 characters; the first 12 are kept and the other 3 are dropped, unlike
  // an overlong phone line in the header.
  const Case cases[] = {
      {"11-character names", {"WELCOME.TXT", "NEWSFILE.TXT", "GOODBYE.TXT", "x", "1", "John"},
       "WELCOME.TXT", "NEWSFILE.TXT", "GOODBYE.TXT", "John"},
      {"12-character name kept whole", {"WELCOME1.ANS", "NEWS", "BYE", "x", "1", "John"},
       "WELCOME1.ANS", "NEWS", "BYE", "John"},
      {"longer line cut, not spilled", {"WELCOMEFILE.TXT", "N", "G", "x", "1", "John"},
       "WELCOMEFILE.", "N", "G", "John"},
      {"blanks around a name", {"  hello.txt ", "", "BYE", "x", "1", "John"}, "hello.txt", "", "BYE", "John"},
      {"trailer cut short", {"WELCOME.TXT"}, "WELCOME.TXT", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Control_Reader r = At_Trailer(c.trailer);
    Control_Trailer t;
    r.read_trailer(&t);
    EXPECT_EQ(t.welcome, c.welcome);
    EXPECT_EQ(t.news, c.news);
    EXPECT_EQ(t.goodbye, c.goodbye);
    // John is found only when the three names and the unused line took one line each; a spill
    // would put other text here.
    EXPECT_EQ(t.user_info[0], c.first_value);
  }
}

// Gives a test a scratch directory of its own. scratch_ must stay declared before dir_, because
// members are initialised in that order and dir_ is a reference obtained from scratch_.
class WorkDir : public ::testing::Test {
 protected:
  // A failed assertion leaves Touch, not the calling test, which goes on but is marked as failed.
  void Touch(const std::string& name, const std::string& text = "") { ASSERT_TRUE(scratch_.write(name, text)); }
  testing_support::Scratch_Dir scratch_{"ctltest"};
  const std::string& dir_ = scratch_.path();
};

TEST_F(WorkDir, DoorKinds) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    uint16_t reg;
    uint16_t current;
    uint16_t want;
  };
  // The rows fix the precedence. KMAIL.PTR gives 12 whatever the registration; ANT wins over PNT.
  // A registration above 20000 then turns the kind into 6, even after ANT, but leaves 5 alone,
  // whether it comes from a PNT file or was stored. File names match in any case.
  const Case cases[] = {
      {"nothing keeps the stored kind", {}, 100, 9, 9},
      {"registration 20000 is not above", {}, 20000, 2, 2},
      {"registration above 20000", {}, 20001, 2, 6},
      {"PNT", {"x.pnt"}, 100, 2, 5},
      {"PNT keeps 5 with a large registration", {"X.PNT"}, 30000, 2, 5},
      {"ANT over PNT", {"A.PNT", "B.ANT"}, 100, 2, 11},
      {"ANT with a large registration", {"B.ANT"}, 30000, 2, 6},
      {"KMAIL.PTR", {"kmail.ptr", "A.PNT"}, 30000, 2, 12},
      {"stored 5 kept with a large registration", {}, 30000, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Files left from the row before would decide the kind of this one.
    scratch_.clear();
    for (const auto& f : c.files) Touch(f);
    EXPECT_EQ(Classify_Door(dir_, c.reg, c.current), c.want);
  }
}

TEST(DoorId, Keys) {
  struct Case {
    const char* what;
    std::string text;
    Door_Settings want;
  };
  // Both the starting settings and the wanted ones are built from this base, so a row states just
  // what its text changes, and an empty function means no change.
  auto with = [](auto f) {
    Door_Settings s;
    s.door = 2;
    s.label = "Conference";
    f(s);
    return s;
  };
  // The keys treat their value differently. RECEIPT turns its flag on with any value or none, even
  // NO. MIXEDCASE and FIDOTAG follow the last line: YES sets them, another value or a missing one
  // clears them. The value ends at a second "=", so "YES=NO" counts as YES, while "YES NO" does
  // not.
  const Case cases[] = {
      {"tomcat any case, blanks around =", " door = TOMCAT \n",
       with([](Door_Settings& s) { s.door = 6; s.label = "Folder"; })},
      {"other door", "DOOR=Qmail\n", with([](Door_Settings&) {})},
      {"control types", "CONTROLTYPE=ADD\r\ncontroltype = drop\r\nCONTROLTYPE=RESET\r\n",
       with([](Door_Settings& s) { s.add_conf = s.del_conf = s.reset_conf = true; })},
      {"unknown control type", "CONTROLTYPE=JOIN\n", with([](Door_Settings&) {})},
      {"receipt without value", "RECEIPT\n", with([](Door_Settings& s) { s.rtn_rcpt = true; })},
      {"receipt with value", "Receipt=NO\n", with([](Door_Settings& s) { s.rtn_rcpt = true; })},
      {"mixed case and fido tag", "MIXEDCASE=yes\nFIDOTAG=YES\n",
       with([](Door_Settings& s) { s.mixed_case = s.fido_tag = true; })},
      {"later line clears", "MIXEDCASE=YES\nMIXEDCASE=NO\nFIDOTAG=YES\nFIDOTAG\n",
       with([](Door_Settings&) {})},
      {"second = ends the value", "MIXEDCASE=YES=NO\n", with([](Door_Settings& s) { s.mixed_case = true; })},
      {"value with trailing text is another value", "MIXEDCASE=YES NO\n", with([](Door_Settings&) {})},
      {"no key", "=YES\n\n   \n", with([](Door_Settings&) {})},
      {"unknown key", "FOO=BAR\n", with([](Door_Settings&) {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Door_Settings s = with([](Door_Settings&) {});
    TextFile t(c.text);
    Apply_Door_Id(t, &s);
    EXPECT_EQ(s.door, c.want.door);
    EXPECT_EQ(s.label, c.want.label);
    EXPECT_EQ(s.add_conf, c.want.add_conf);
    EXPECT_EQ(s.del_conf, c.want.del_conf);
    EXPECT_EQ(s.reset_conf, c.want.reset_conf);
    EXPECT_EQ(s.rtn_rcpt, c.want.rtn_rcpt);
    EXPECT_EQ(s.mixed_case, c.want.mixed_case);
    EXPECT_EQ(s.fido_tag, c.want.fido_tag);
  }
}

TEST(DoorId, ControlFlagsAreNeverCleared) {
  Door_Settings s;
  s.add_conf = s.del_conf = s.reset_conf = true;
  // Neither an unknown value nor a missing one resets these flags, unlike MIXEDCASE and FIDOTAG.
  // Flags already set in the Door_Settings passed in stay set.
  TextFile t("CONTROLTYPE=NONE\nCONTROLTYPE\n");
  Apply_Door_Id(t, &s);
  EXPECT_TRUE(s.add_conf && s.del_conf && s.reset_conf);
}

TEST_F(WorkDir, DoorIdFoundWhateverItsCase) {
  Door_Settings s;
  // The directory is still empty: a missing DOOR.ID is reported as false.
  EXPECT_FALSE(Read_Door_Id(dir_, &s));
  Touch("door.id", "DOOR=TOMCAT\n");
  EXPECT_TRUE(Read_Door_Id(dir_, &s));
  EXPECT_EQ(s.door, 6);
}

TEST_F(WorkDir, RemovesOnlyInsideTheWorkDirectory) {
  Touch("blt1", "x");
  Touch("KEEP", "x");
  std::filesystem::create_directory(dir_ + "/sub");
  EXPECT_EQ(Remove_Packet_File(dir_, "BLT1"), 0);  // any case
  EXPECT_FALSE(platform::file_exists(dir_ + "/blt1"));
  // A missing file is no failure, so a result of 0 does not prove that something was removed.
  EXPECT_EQ(Remove_Packet_File(dir_, "MISSING"), 0);
  EXPECT_EQ(Remove_Packet_File(dir_, "sub"), 0);  // never a directory
  EXPECT_TRUE(platform::directory_exists(dir_ + "/sub"));
  // A line 8 pointing outside is reduced before it gets here.
  EXPECT_EQ(Remove_Packet_File(dir_, Packet_File_Name("../" + std::filesystem::path(dir_).filename().string() + "/KEEP")), 0);
  EXPECT_FALSE(platform::file_exists(dir_ + "/KEEP"));  // the name inside the work dir, nothing else
}

}  // namespace
}  // namespace import
