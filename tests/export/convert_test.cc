// A mail-base message as a reply-file message: every header field, the text
// blocks with the routing and extended header lines, and the writer, read
// back through the shared reply-file reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/convert.h"
#include "mailbase/errors.h"
#include "mailbase/message_fields.h"
#include "qwk/reply_reader.h"
#include "support/scratch_dir.h"

namespace {

using repmake::kMaxBlockBytes;

// Header and text of one conversion, with the text trimmed to the size the header's own Blocks
// field announces, so a test compares the same bytes a reader of the file would take.
struct Converted {
  qwk::PCB12_Header header;
  std::string blocks;  // the Blocks - 1 text blocks
  // Header fields are fixed in width and padded with blanks, so the copy goes by length n. A
  // comparison therefore checks the padding too.
  static std::string field(const char* f, size_t n) { return std::string(f, n); }
};

// The base message of these tests: public, conference 5, dated 2026-05-06 13:07. A test changes
// just the fields it is about. The text goes in by strcpy, so it may have at most kMsgTextSize - 1
// characters.
std::unique_ptr<t_SK2_Msg> Reply(const char* to = "SYSOP", const char* subj = "Hello", const char* text = "Hi\n") {
  auto m = std::make_unique<t_SK2_Msg>();
  // All bytes start at zero, so flags and the destination that a test does not set are off or
  // empty.
  std::memset(m.get(), 0, sizeof *m);
  SK2_SetBBS(m.get(), "TEST");
  SK2_SKMsgConference(m.get(), kRepliesConf);
  SK2_MsgConference(m.get(), 5);
  SK2_MsgTo(m.get(), to, 45);
  SK2_MsgFrom(m.get(), "JOHN DOE", 45);
  SK2_MsgSubject(m.get(), subj, 50);
  SK2_MsgDate(m.get(), 2026, 5, 6);
  SK2_MsgTime(m.get(), 13, 7, 0);
  std::strcpy(m->text, text);
  return m;
}

// Runs the converter and cuts its buffer to the announced length. Blocks counts the header as
// well: a text of 129 characters gives Blocks 3, hence 2 * 128 = 256 bytes of text blocks.
Converted Convert(const t_SK2_Msg& m, uint16_t network = 0, int name_length = 25, int subj_length = 25) {
  Converted c;
  // The fill of X makes a byte the converter forgot to write show up in the block comparisons,
  // where blanks are expected as padding.
  std::vector<char> blocks(kMaxBlockBytes, 'X');
  EXPECT_EQ(repmake::SK2_to_PCB12(&m, name_length, subj_length, network, &c.header, blocks.data()), 0);
  long count = qwk::Field_Number(c.header.Blocks, sizeof c.header.Blocks);
  EXPECT_GE(count, 2);
  // EXPECT_GE does not stop the function, so a count below 2 still gets here. The test for count >
  // 1 keeps a negative block count from turning into a huge size_t.
  c.blocks.assign(blocks.data(), static_cast<size_t>(count > 1 ? count - 1 : 0) * qwk::kBlockSize);
  return c;
}

// Two flags share one status character, so all four combinations are tried; a message that is not
// read and not private gives '-', not a blank.
TEST(ReplyHeader, StatusFromPrivateAndRead) {
  struct Case {
    bool is_private, read;
    char status;
  };
  const Case cases[] = {{false, true, ' '}, {true, true, '+'}, {false, false, '-'}, {true, false, '*'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.status));
    auto m = Reply();
    SK2_MsgPrivate(m.get(), c.is_private);
    SK2_MsgRead(m.get(), c.read);
    EXPECT_EQ(Convert(*m).header.Status, c.status);
  }
}

// Conf holds the low byte and ExtConf the high byte of the conference: 300 = 1 * 256 + 44, and
// 65000 = 0xFDE8 gives 0xE8 and 0xFD. The same number also stands as left-aligned digits in
// MsgNumber.
TEST(ReplyHeader, ConferenceNumberAndWord) {
  struct Case {
    uint16_t conference;
    const char* msg_number;
    uint8_t conf, ext_conf;
  };
  // The high byte is a real 0 below 256: a reader of the 16-bit word must
  // not see 0x20 (8192 + n).
  const Case cases[] = {{5, "5      ", 5, 0}, {300, "300    ", 44, 1}, {0, "0      ", 0, 0}, {65000, "65000  ", 0xE8, 0xFD}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conference);
    auto m = Reply();
    SK2_MsgConference(m.get(), c.conference);
    Converted r = Convert(*m);
    EXPECT_EQ(r.field(r.header.MsgNumber, 7), c.msg_number);
    EXPECT_EQ(r.header.Conf, c.conf);
    EXPECT_EQ(r.header.ExtConf, c.ext_conf);
    EXPECT_EQ(qwk::Conference_Word(r.header), c.conference);
  }
}

// Checks the fields against their full width. Date is month-day-year, and a message without a
// reference gets "0" padded with blanks, whereas Password and Misc are all blanks.
TEST(ReplyHeader, DateTimeReferAndReadByte) {
  auto m = Reply();
  Converted r = Convert(*m);
  EXPECT_EQ(r.field(r.header.Date, 8), "05-06-26");  // two digits of 2026
  EXPECT_EQ(r.field(r.header.Time, 5), "13:07");
  EXPECT_EQ(r.field(r.header.Refer, 8), "0       ");
  EXPECT_EQ(r.field(r.header.Password, 12), std::string(12, ' '));
  EXPECT_EQ(r.field(r.header.Misc, 3), "   ");
  EXPECT_EQ(r.header.Read, qwk::kActive);

  // The same message is changed and converted again: another century, a reference that fills all
  // eight places, and the dead flag, which turns the Read byte from kActive to kKilled.
  SK2_MsgDate(m.get(), 1993, 12, 31);
  SK2_MsgReferNumber(m.get(), 12345678);
  SK2_MsgDead(m.get(), 1);
  r = Convert(*m);
  EXPECT_EQ(r.field(r.header.Date, 8), "12-31-93");
  auto wrapped = Reply();
  SK2_MsgDate(wrapped.get(), 2028, 1, 2);  // the year field wraps to 0
  // Kept apart from r, which still holds the 1993 message for the Refer and Read checks below.
  const Converted w = Convert(*wrapped);
  EXPECT_EQ(w.field(w.header.Date, 8), "01-02-28");
  EXPECT_EQ(r.field(r.header.Refer, 8), "12345678");
  EXPECT_EQ(r.header.Read, qwk::kKilled);

  // A number the field cannot hold is left out rather than cut.
  SK2_MsgReferNumber(m.get(), 123456789);
  r = Convert(*m);
  // 123456789 has nine digits for eight places. The field is left all blanks, which differs from
  // the "0" of a message without a reference.
  EXPECT_EQ(r.field(r.header.Refer, 8), std::string(8, ' '));
}

// The name limit applies to both To and From, the subject limit to Subj. A limit above 25 is held
// to the 25-character field, and zero or a negative limit means 25 as well.
TEST(ReplyHeader, NamesAndSubjectCutToTheBbsLimits) {
  // Thirty characters, with blanks placed so that the cuts at 15, 20 and 25 end on the letters N,
  // S and W. Trimming of trailing blanks thus cannot hide a wrong cut.
  const std::string thirty = "ABCDEFGHIJ KLMNOPQRST UVWXYZ12";
  struct Case {
    int name_length, subj_length;
    size_t to_len, subj_len;
  };
  const Case cases[] = {{25, 25, 25, 25}, {20, 15, 20, 15}, {40, 40, 25, 25}, {0, -3, 25, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name_length);
    auto m = Reply(thirty.c_str(), thirty.c_str());
    SK2_MsgFrom(m.get(), thirty.c_str(), 45);
    Converted r = Convert(*m, 0, c.name_length, c.subj_length);
    EXPECT_EQ(qwk::Field_Text(r.header.To, 25), thirty.substr(0, c.to_len));
    EXPECT_EQ(qwk::Field_Text(r.header.From, 25), thirty.substr(0, c.to_len));
    EXPECT_EQ(qwk::Field_Text(r.header.Subj, 25), thirty.substr(0, c.subj_len));
  }
}

// NE: appears for networks 1 and 2 when the echo flag is off, but not for 0 or 10. A receipt
// request gives RRR: in any of the networks tried, and the two prefixes are not combined.
TEST(ReplyHeader, SubjectPrefixes) {
  struct Case {
    const char* what;
    uint16_t network;
    bool echo, receipt;
    const char* subject;
  };
  const Case cases[] = {
      {"plain conference", 0, false, false, "Hello"},
      {"RNET without echo", 1, false, false, "NE:Hello"},
      {"QNET without echo", 2, false, false, "NE:Hello"},
      {"QNET echoed", 2, true, false, "Hello"},
      {"PCRelay without echo", 10, false, false, "Hello"},
      {"receipt in a plain conference", 0, false, true, "RRR:Hello"},
      {"receipt wins over NE:", 1, false, true, "RRR:Hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Reply();
    SK2_MsgEcho(m.get(), c.echo);
    m->set_Rdr_RtnRcpt(c.receipt);
    Converted r = Convert(*m, c.network);
    EXPECT_EQ(qwk::Field_Text(r.header.Subj, 25), c.subject);
  }
}

// Line feeds become kLineEnd and the last block is filled with blanks. The routing line needs both
// network 10 and a destination, and it counts towards the length: 7 + 128 = 135 characters take
// two blocks, with 121 blanks at the end.
TEST(ReplyText, Blocks) {
  struct Case {
    const char* what;
    std::string text;
    uint16_t network;
    const char* destination;
    std::string blocks;  // expected text blocks
  };
  const std::string e3(1, static_cast<char>(qwk::kLineEnd));
  const Case cases[] = {
      {"empty text: one block of blanks", "", 0, "", std::string(128, ' ')},
      {"five letters and a line feed", "abcde\n", 0, "", "abcde" + e3 + std::string(122, ' ')},
      {"128 characters", std::string(128, 'x'), 0, "", std::string(128, 'x')},
      {"129 characters", std::string(129, 'x'), 0, "", std::string(129, 'x') + std::string(127, ' ')},
      {"routing line in PCRelay", "hi\n", 10, "ABCD", "->ABCD" + e3 + "hi" + e3 + std::string(118, ' ')},
      {"no routing line elsewhere", "hi\n", 2, "ABCD", "hi" + e3 + std::string(125, ' ')},
      {"no routing line without destination", "hi\n", 10, "", "hi" + e3 + std::string(125, ' ')},
      {"routing line pushes 128 over a block", std::string(128, 'y'), 10, "ABCD",
       "->ABCD" + e3 + std::string(128, 'y') + std::string(121, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Reply("SYSOP", "Hello", c.text.c_str());
    SK2_SetDestination(m.get(), c.destination);
    Converted r = Convert(*m, c.network);
    EXPECT_EQ(r.blocks, c.blocks);
    // The header counts itself, so 256 bytes of text blocks must give 1 + 2 = 3.
    EXPECT_EQ(qwk::Field_Number(r.header.Blocks, 6), static_cast<long>(1 + c.blocks.size() / 128));
  }
}

// Every addition is forced at once: long To, From and Subject, a receipt prefix and a routing
// line, on top of the longest text. kMaxBlockBytes must hold all of it, since the converter is not
// told the size of the buffer.
TEST(ReplyText, LongestTextFitsTheBuffer) {
  auto m = Reply(std::string(45, 'T').c_str(), std::string(50, 'S').c_str(), std::string(kMsgTextSize - 1, 'z').c_str());
  SK2_MsgFrom(m.get(), std::string(45, 'F').c_str(), 45);
  SK2_SetDestination(m.get(), std::string(20, 'D').c_str());
  m->set_Rdr_RtnRcpt(1);
  Converted r = Convert(*m, 10);
  EXPECT_LE(r.blocks.size(), kMaxBlockBytes);
  // The added lines contain no small z, so the first one found marks the start of the text, which
  // must follow whole and unbroken.
  EXPECT_EQ(r.blocks.substr(r.blocks.find('z'), kMsgTextSize - 1), std::string(kMsgTextSize - 1, 'z'));
}

// A name or subject that does not fit its 25 characters is repeated in full at the start of the
// text, followed by an empty line. The prefix counts: 22 + 4 for RRR: makes 26, so the subject
// line appears, yet it carries the subject without the prefix.
TEST(ReplyText, ExtendedHeaderLinesForFieldsThatDoNotFit) {
  const std::string e3(1, static_cast<char>(qwk::kLineEnd));
  const std::string long_name = "Alexandra Konstantinopoulou-Smith";  // 33
  const std::string subj40 = "A subject of exactly forty characters!!!";
  ASSERT_EQ(subj40.size(), 40u);
  struct Case {
    const char* what;
    std::string to, subject;
    bool receipt;
    std::string lines;  // expected start of the text blocks
  };
  const Case cases[] = {
      {"all fit", "SYSOP", "Hello", false, "body"},
      {"40-character subject", "SYSOP", subj40, false, "Subject: " + subj40 + e3 + e3 + "body"},
      {"long addressee", long_name, "Hello", false, "To: " + long_name + e3 + e3 + "body"},
      {"prefix pushes the subject over", "SYSOP", std::string(22, 's'), true,
       "Subject: " + std::string(22, 's') + e3 + e3 + "body"},
      {"25 characters fit", std::string(25, 'n'), std::string(25, 's'), false, "body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Reply(c.to.c_str(), c.subject.c_str(), "body");
    m->set_Rdr_RtnRcpt(c.receipt);
    Converted r = Convert(*m);
    EXPECT_EQ(qwk::Decode_Text(r.blocks).substr(0, c.lines.size()), qwk::Decode_Text(c.lines));
    // Comparing the raw bytes as well pins down the line end bytes themselves, not just what they
    // decode to.
    EXPECT_EQ(r.blocks.compare(0, c.lines.size(), c.lines), 0);
    // The header keeps what fits.
    EXPECT_EQ(qwk::Field_Text(r.header.To, 25), c.to.substr(0, 25));
  }
}

// The writer adds header and text blocks but not the leading block of the file, which the caller
// must write first. Both messages share one header and one buffer, so each has to be written
// before the next is converted.
TEST(ReplyWriter, WritesHeaderAndBlocksAndReadsBack) {
  testing_support::Scratch_Dir dir("replywrite");
  const std::string path = dir.path() + "/TEST.MSG";
  platform::File f;
  ASSERT_EQ(f.open(path, platform::OpenMode::Append), 0);
  const std::string block0 = qwk::Reply_Header_Block("TEST");
  size_t done = 0;
  ASSERT_EQ(f.write(block0.data(), block0.size(), &done), 0);
  std::vector<char> blocks(kMaxBlockBytes);
  qwk::PCB12_Header h;
  auto a = Reply("SYSOP", "First", std::string(129, 'a').c_str());
  repmake::SK2_to_PCB12(a.get(), 25, 25, 0, &h, blocks.data());
  ASSERT_EQ(repmake::WritePCB12Message(f, h, blocks.data()), 0);
  auto b = Reply("ALL", "Second", "");
  SK2_MsgConference(b.get(), 300);
  repmake::SK2_to_PCB12(b.get(), 25, 25, 0, &h, blocks.data());
  ASSERT_EQ(repmake::WritePCB12Message(f, h, blocks.data()), 0);
  f.close();

  std::string bytes;
  ASSERT_EQ(platform::read_file(path, &bytes), 0);
  // The leading block, then header plus two blocks for 129 characters, then header plus one blank
  // block for the empty text: 6 * 128 = 768 bytes.
  EXPECT_EQ(bytes.size(), 128u * (1 + 3 + 2));
  qwk::Reply_File file;
  std::string error;
  ASSERT_TRUE(qwk::Read_Reply_File(bytes, &file, &error)) << error;
  EXPECT_EQ(file.bbs_id, "TEST");
  ASSERT_EQ(file.messages.size(), 2u);
  EXPECT_EQ(file.messages[0].subject(), "First");
  EXPECT_EQ(file.messages[0].text(), std::string(129, 'a'));
  EXPECT_EQ(file.messages[1].to(), "ALL");
  EXPECT_EQ(file.messages[1].conference(), 300u);
  EXPECT_EQ(file.messages[1].text(), "");
}

// A file opened for reading makes the write fail without needing a full disk. The writer must
// return -1 and leave the reason in SK2_errno.
TEST(ReplyWriter, FailedWriteIsError58) {
  testing_support::Scratch_Dir dir("replywrite");
  const std::string path = dir.path() + "/RO.MSG";
  ASSERT_TRUE(dir.write("RO.MSG", ""));
  platform::File f;
  ASSERT_EQ(f.open(path, platform::OpenMode::Read), 0);  // writes fail
  std::vector<char> blocks(kMaxBlockBytes);
  qwk::PCB12_Header h;
  auto m = Reply();
  repmake::SK2_to_PCB12(m.get(), 25, 25, 0, &h, blocks.data());
  // SK2_errno is global, so it is cleared first to show that the value comes from this write, and
  // again at the end for the tests that follow.
  SK2_errno = 0;
  EXPECT_EQ(repmake::WritePCB12Message(f, h, blocks.data()), -1);
  EXPECT_EQ(SK2_errno, kErrDiskFullOrWrite);
  EXPECT_STREQ(Get_String(SK2_errno), "Disk full or write error");
  SK2_errno = 0;
}

// Each refusal must also give an error text, as callers show it to explain the failure.
TEST(ReplyReader, RefusesDamagedFiles) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A header of nothing but blanks has no digits in its Blocks field.
  std::string header(128, ' ');
  std::string bad_count = qwk::Reply_Header_Block("X") + header;
  std::string too_long = qwk::Reply_Header_Block("X") + header;
  // 128 steps over the leading block and 116 is where Blocks starts in the header. The 3 counts
  // the header itself plus two text blocks, while the file ends right after the header.
  too_long.replace(128 + 116, 1, "3");  // claims two text blocks, has none
  const Case cases[] = {
      {"empty", ""},
      {"not whole blocks", std::string(130, ' ')},
      {"Blocks not a number", bad_count},
      {"runs past the end", too_long},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qwk::Reply_File file;
    std::string error;
    EXPECT_FALSE(qwk::Read_Reply_File(c.bytes, &file, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
