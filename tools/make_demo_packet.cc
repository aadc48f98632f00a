// make_demo_packet: writes a small QWK mail packet for trying the import.
//
//   make_demo_packet OUTPUT.QWK [SCRATCH_DIR]
//
// The packet's files (CONTROL.DAT, DOOR.ID, MESSAGES.DAT, one .NDX file per
// conference with mail, PERSONAL.NDX, a bulletin, the news and an ANSI
// welcome screen) are written into the scratch directory (a fresh one under
// /tmp when none is given), then zipped into OUTPUT.QWK with zip.  The packet is the same on every run except for
// the zip's time stamps.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qwk/format.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

// Builds a whole mail packet from a constant table, first in memory and then as files in one
// directory, which zip packs at the end. Write_Messages walks the table once and fills the message
// data and the index strings side by side, because an index entry holds the block number its
// header has at that moment. The conference numbers appear by hand in the table, in the control
// data, in the size of the index vector and in the file list for zip, so a new conference touches
// all four. A failed write ends the run before zip starts.
struct Demo_Message {
  uint16_t conference;
  const char* status;  // status character
  const char* to;
  const char* from;
  const char* subject;
  const char* date;    // MM-DD-YY
  const char* time;    // HH:MM
  // Position in kMessages counted from 1 of the message answered, 0 for none.
  long refer;
  const char* text;    // lines ended by '\n'
};

const char* const kUser = "JOHN DOE";

// The order gives the message numbers, so inserting an entry shifts the refer values that point
// past it. A conference has to stay within 0 to 2, since Write_Messages uses it as an index into
// three strings.
const Demo_Message kMessages[] = {
    {0, " ", "ALL", "SYSOP", "Welcome to the Demo BBS", "06-20-93", "09:15", 0,
     "Welcome, everybody!\n\nThis board carries a few conferences for trying\n"
     "the offline reader.  Enjoy your stay, @USER@.\n"},
    {0, "-", kUser, "JANE SMITH", "Hello John", "06-21-93", "18:02", 0,
     "Hi John,\n\ngood to see you here.  Did you get the files I sent?\n\nJane\n"},
    {0, " ", "JANE SMITH", kUser, "RE: Hello John", "06-21-93", "21:40", 2,
     "Yes, they arrived fine.  Thanks!\n"},
    {1, " ", "ALL", "BOB JONES", "Compiler question", "06-22-93", "08:30", 0,
     "Which compiler do you use for DOS programs?\n"
     "I need one that builds small model overlays, links with the\n"
     "usual run-time library and does not mind a few thousand lines\n"
     "of assembly language in the hot paths.  Any advice is welcome.\n"},
    {1, "*", kUser, "BOB JONES", "Private note", "06-22-93", "08:45", 0,
     "John, please call me about the meeting.\n"},
    {1, " ", "ALL", "CAROL WHITE", "Colour test", "06-22-93", "09:05", 0,
     "`[1;33mThis line is bright yellow`[0m, this one is plain.\n"
     "(Doors that cannot send ESC write a back-quote before the bracket.)\n"},
    {2, " ", "ALL", "ALICE BROWN", "Trading post rules", "06-22-93", "11:11", 0,
     "Please list the price with every item.\n"},
    {2, " ", "ALL", "DAVE GREEN", "For sale: 2400 baud modem", "06-22-93", "12:40", 0,
     "External, with its cable and the manual.  Twenty dollars.\n"
     "PCRelay:FARBBS -> RelayNet(tm) Demo Hub\n"
     "RelayNet(tm) International Message Exchange\n"},
};

// Readers find these values by line position alone, so the empty string must stay as a line of its
// own.
std::string Control_Dat() {
  const char* lines[] = {
      "Demo BBS", "Springfield, OR", "555-0100", "SYSOP, demo operator", "1234,DEMO",
      "06-22-1993,14:30:00", kUser, "", "0", "6",
      "2",  // conferences minus one
      "0", "Main Board", "1", "Programming", "2", "Trading Post",
      "HELLO", "NEWS", "GOODBYE", "0", "3", "John Doe", "John", "Springfield",
  };
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

const char kDoorId[] =
    "DOOR = DEMODOOR\r\nVERSION = 1.0\r\nSYSTEM = Demo BBS\r\nCONTROLNAME = DEMO\r\n"
    "CONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\nMIXEDCASE = YES\r\n";

int Write(const std::string& dir, const std::string& name, const std::string& data) {
  int err = platform::write_file_atomic(dir + "/" + name, data.data(), data.size());
  if (err != 0) std::fprintf(stderr, "cannot write %s/%s: %s\n", dir.c_str(), name.c_str(), std::strerror(err));
  return err;
}

// The first four bytes take the block number as a Microsoft binary float, the fifth the low byte
// of the conference number.
void Append_Entry(std::string* ndx, size_t block, uint16_t conference) {
  uint8_t e[qwk::kNdxEntrySize];
  qwk::Uint_To_MBF(static_cast<uint32_t>(block), e);
  e[4] = static_cast<uint8_t>(conference);
  ndx->append(reinterpret_cast<const char*>(e), sizeof e);
}

// MESSAGES.DAT and the index files.
int Write_Messages(const std::string& dir) {
  // Block numbers are taken from the length of dat, so the opening text and every message text
  // must fill whole blocks.
  std::string dat = qwk::Encode_Text("Produced by the demo packet maker.");
  std::vector<std::string> ndx(3);
  std::string personal;
  long number = 100;
  for (const auto& m : kMessages) {
    // Counted up before use, so the first message is number 101.
    ++number;
    // Records count from 1 and the opening text comes first: if it fills one block, the first
    // header is record 2.
    size_t block = dat.size() / qwk::kBlockSize + 1;  // record number of the header block
    std::string text = qwk::Encode_Text(m.text);
    qwk::PCB12_Header h;
    // Header fields are text padded with blanks, so a byte that is not set below must be a blank
    // and not zero.
    std::memset(&h, ' ', sizeof h);
    h.Status = m.status[0];
    qwk::Put_Field(h.MsgNumber, std::to_string(number));
    qwk::Put_Field(h.Date, m.date);
    qwk::Put_Field(h.Time, m.time);
    qwk::Put_Field(h.To, m.to);
    qwk::Put_Field(h.From, m.from);
    qwk::Put_Field(h.Subj, m.subject);
    // The same base of 100 as the message numbers: refer 2 becomes "102", the number given to the
    // second table entry. No reference leaves the field blank.
    qwk::Put_Field(h.Refer, m.refer ? std::to_string(100 + m.refer) : "");
    // The header block counts itself, so a text of one block gives 2.
    qwk::Put_Field(h.Blocks, std::to_string(1 + text.size() / qwk::kBlockSize));
    h.Read = qwk::kActive;
    h.Conf = static_cast<uint8_t>(m.conference);
    h.ExtConf = static_cast<uint8_t>(m.conference >> 8);
    dat.append(reinterpret_cast<const char*>(&h), sizeof h);
    dat += text;
    Append_Entry(&ndx[m.conference], block, m.conference);
    // Mail to the user is indexed twice, in its conference and here. The compare is exact, so the
    // table must spell the name as kUser does.
    if (std::strcmp(m.to, kUser) == 0) Append_Entry(&personal, block, m.conference);
  }
  if (Write(dir, "MESSAGES.DAT", dat) != 0) return -1;
  for (unsigned c = 0; c < ndx.size(); ++c) {
    if (Write(dir, qwk::Ndx_File_Name(c), ndx[c]) != 0) return -1;
  }
  return Write(dir, "PERSONAL.NDX", personal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: make_demo_packet OUTPUT.QWK [SCRATCH_DIR]\n");
    return 1;
  }
  std::error_code ec;
  std::string output = std::filesystem::absolute(argv[1], ec).string();
  std::string dir;
  if (argc == 3) {
    dir = argv[2];
    std::filesystem::create_directories(dir, ec);
  } else {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/demopacket.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = tmpl;
  }
  // The chain stops at the first nonzero result; Write has already printed the reason by then.
  if (Write(dir, "CONTROL.DAT", Control_Dat()) != 0 || Write(dir, "DOOR.ID", kDoorId) != 0 ||
      Write_Messages(dir) != 0 ||
      Write(dir, "BLT-0.1", "Demo BBS bulletin: the board is open every night.\r\n") != 0 ||
      Write(dir, "NEWS", "Demo BBS news: a new conference for traders.\r\n") != 0 ||
      Write(dir, "HELLO",
            "\x1b[2J\x1b[1;33;44m  Welcome to the Demo BBS  \x1b[0m\r\n\r\n"
            "\x1b[32mSpringfield's friendliest board since 1993.\x1b[0m\r\n") != 0) {
    return 1;
  }
  // zip adds to an archive that exists, so entries of an older packet would survive without this.
  platform::remove_file(output);
  // zip -j: store the bare names; -q: quiet; -X: no extra attributes.
  std::vector<std::string> cmd = {"zip", "-j", "-q", "-X", output};
  // These names must match the files written above, the index files included.
  for (const char* f : {"CONTROL.DAT", "DOOR.ID", "MESSAGES.DAT", "000.NDX", "001.NDX", "002.NDX",
                        "PERSONAL.NDX", "BLT-0.1", "NEWS", "HELLO"}) {
    cmd.push_back(dir + "/" + f);
  }
  platform::ChildExit end;
  int err = platform::run_child(cmd, &end);
  if (err != 0) {
    std::fprintf(stderr, "cannot run zip: %s\n", std::strerror(err));
    return 1;
  }
  // run_child returning 0 only means that zip could be run; how it ended is in end.
  if (end.signalled || end.code != 0) {
    std::fprintf(stderr, "zip failed with status %d\n", end.code);
    return 1;
  }
  // Only the directory made by mkdtemp is deleted; one named by the caller keeps its files.
  if (argc == 2) std::filesystem::remove_all(dir, ec);
  std::printf("%s\n", output.c_str());
  return 0;
}
