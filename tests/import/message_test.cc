// One message of MESSAGES.DAT: reading it by its block count, converting its
// header and text into a message record, and the user macros of its text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "import/control.h"
#include "import/message.h"
#include "mailbase/errors.h"
#include "packet_builder.h"
#include "support/scratch_dir.h"

namespace {

using import::Conversion_Context;
using packet_test::Message;
using packet_test::Packet_Builder;

// MESSAGES.DAT of a builder, opened for reading.
class Message_File : public ::testing::Test {
 protected:
  // Every packet of a test goes to the same path, so the handle is closed before the file is
  // replaced. The reference returned is to the fixture's single file_: after a second open() it
  // reads the newer packet. A failed write or open is recorded with EXPECT, and the caller still
  // gets the file back.
  platform::File& open(const Packet_Builder& b) {
    file_.close();
    const std::string path = dir_.path() + "/MESSAGES.DAT";
    EXPECT_EQ(platform::write_file_atomic(path, b.messages_dat().data(), b.messages_dat().size()), 0);
    EXPECT_EQ(file_.open(path, platform::OpenMode::Read), 0);
    return file_;
  }
  // Records are 128-byte blocks counted from 1, as Packet_Builder::add() returns them: record 2
  // begins at byte 128.
  static int64_t offset(size_t record) { return static_cast<int64_t>(record - 1) * 128; }

  // Members are destroyed in reverse order, so file_ goes before the directory that holds its
  // path.
  testing_support::Scratch_Dir dir_{"msgfile"};
  platform::File file_;
  // One record serves all cases of a test, so what a case leaves in it is there when the next one
  // starts. It is kept on the heap because its text field alone takes more than 16,000 bytes.
  std::unique_ptr<t_SK2_Msg> msg_ = std::make_unique<t_SK2_Msg>();
  // Filled by ReadPCB12Message() and then handed to PCB12_to_SK2(), which is why a conversion has
  // to follow a read.
  qwk::PCB12_Header header_;
};

// Blocks counts the header block too, so "1" means no text and "200" means 199 text blocks.
// Reading stops at 126 text blocks, 16,128 bytes. A count below 1, a blank one, or one that asks
// for blocks the file lacks is an error: "abc" fills the header and one text block, so a count of
// 3 asks for one block too many.
TEST_F(Message_File, BlockCounts) {
  struct Case {
    const char* what;
    std::string text;    // message text
    std::string blocks;  // Blocks as written ("" = the true count)
    int result;
    size_t text_len;     // length read (after the trailing blanks)
  };
  // The file really holds the 199 blocks that "200" stands for, so the cut to 126 comes from the
  // reader and not from the end of the file. With 999999 the read still succeeds, because the
  // limit applies before the file could run out.
  const std::string long_text(199 * 128, 'x');  // 199 full text blocks
  const Case cases[] = {
      {"header only: empty text", "", "1", 0, 0},
      {"one block, padding dropped", "abc  ", "", 0, 3},
      {"200 blocks: 126 read", long_text, "200", 0, 126 * 128},
      {"huge count: 126 read", long_text, "999999", 0, 126 * 128},
      {"zero blocks", "abc", "0", -1, 0},
      {"blank count", "abc", "      ", -1, 0},
      {"negative count", "abc", "-3", -1, 0},
      {"more blocks announced than the file holds", "abc", "3", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Packet_Builder b;
    Message m;
    m.text = c.text;
    m.blocks = c.blocks;
    const size_t rec = b.add(m);
    // The fill leaves no terminator from an earlier case. The length found below, and the empty
    // text after a failure, must therefore come from this call.
    std::memset(msg_->text, 'Z', sizeof msg_->text);
    // Cleared so that a nonzero value after a failed read can be put down to this call.
    SK2_errno = 0;
    EXPECT_EQ(import::ReadPCB12Message(open(b), offset(rec), &header_, msg_->text), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::strlen(msg_->text), c.text_len);
    } else {
      EXPECT_NE(SK2_errno, 0);
      EXPECT_EQ(msg_->text[0], '\0');
    }
  }
}

// A failed read must not spoil the open file: the next call finds its own position from the offset
// it is given. The default text fills one block, so each message takes two records and good_rec +
// 2 is the first one past the end. The unreadable message has its text block as well; its count
// field alone makes it fail.
TEST_F(Message_File, ShortHeaderAndAMessageAfterAnUnreadableOne) {
  Packet_Builder b;
  Message bad;
  bad.blocks = "0";
  const size_t bad_rec = b.add(bad);
  Message good;
  good.number = 7;
  const size_t good_rec = b.add(good);
  platform::File& f = open(b);
  EXPECT_EQ(import::ReadPCB12Message(f, offset(bad_rec), &header_, msg_->text), -1);
  EXPECT_EQ(import::ReadPCB12Message(f, offset(good_rec), &header_, msg_->text), 0);
  // The 7 passed in is the width of the number field in a QWK header; the 7 compared with is the
  // number given to the message above.
  EXPECT_EQ(qwk::Field_Number(header_.MsgNumber, 7), 7);
  // Past the end, and a header cut short.
  EXPECT_EQ(import::ReadPCB12Message(f, offset(good_rec + 2), &header_, msg_->text), -1);
  EXPECT_EQ(import::ReadPCB12Message(f, offset(good_rec) + 64, &header_, msg_->text), -1);
}

// Converts one message built with the builder's header code.
class Conversion : public Message_File {
 protected:
  // Also called by hand inside the case loops below, to put the configuration and the conference
  // back to the same start. Both are cleared first, so flags set by one case do not reach the
  // next.
  void SetUp() override {
    bbs_ = BBS_Config{};
    std::strcpy(bbs_.UserName, "John Doe");
    bbs_.Name_Length = 25;
    bbs_.Subj_Length = 25;
    conf_ = t_Conf{};
  }
  // Takes a message all the way: packet, file, header and raw text, then the converted record.
  // Tests set bbs_ before the call and look at conf_ after it, since the context points to both.
  // The result refers to msg_, so the next convert() overwrites it and values of two messages
  // can't be compared through two references.
  t_SK2_Msg& convert(const Message& m, unsigned conference_count = 10, bool ansi = true,
                     const import::Full_Header* given = nullptr) {
    Packet_Builder b;
    const size_t rec = b.add(m);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and don't
    // compile in a function that returns something.
    EXPECT_EQ(import::ReadPCB12Message(open(b), offset(rec), &header_, msg_->text), 0);
    // 12345 is an arbitrary day of receipt; HeaderFields looks for it again in date_rcvd.
    Conversion_Context ctx{&bbs_, conference_count, ansi, 12345, &conf_};
    import::PCB12_to_SK2(msg_.get(), header_, ctx, given);
    return *msg_;
  }
  BBS_Config bbs_;
  t_Conf conf_;
};

// One ordinary message with each header field set to a value that can be told from the others. The
// unary plus in the checks gives gtest a copy of the number instead of a reference to the record's
// field.
TEST_F(Conversion, HeaderFields) {
  Message m;
  m.number = 4711;
  m.refer = 4700;
  m.date = "06-22-93";
  m.time = "14:30";
  m.to = "  Jane Smith ";
  m.from = "BOB";
  m.subject = "Lunch";
  m.conference = 3;
  const t_SK2_Msg& r = convert(m);
  EXPECT_EQ(+r.Msg_nbr, 4711);
  EXPECT_EQ(+r.Refer_Msg_nbr, 4700);
  // The date is packed as year since 1900, month and day: (93 << 9) + (6 << 5) + 22 = 47616 + 192
  // + 22 = 47830.
  EXPECT_EQ(+r.date, 47830);  // 22 June 1993
  // Hours start at bit 11 and minutes at bit 5, which makes 28672 + 960 = 29632. The five low bits
  // stay zero, as the header's time has no seconds.
  EXPECT_EQ(+r.time, (14 << 11) + (30 << 5));
  // The blanks on both sides of the header's "  Jane Smith " are gone.
  EXPECT_STREQ(r.To, "Jane Smith");
  EXPECT_STREQ(r.From, "BOB");
  EXPECT_STREQ(r.Subj, "Lunch");
  EXPECT_EQ(+r.Conf_nbr, 3);
  EXPECT_EQ(+r.SK_Conf, 3);
  // Follows from the conference number: it is set for 3 and would be clear for 0, as
  // ConferenceNumbers shows.
  EXPECT_TRUE(r.Msg_echo());
  EXPECT_FALSE(r.Msg_kill());
  EXPECT_FALSE(r.Rdr_Personal());
  EXPECT_EQ(+r.date_rcvd, 12345);
  EXPECT_EQ(+r.DupNumber, 0);
  EXPECT_EQ(r.Origin[0], '\0');
}

// The status character decides the private and read flags together, while the kill flag comes from
// the separate Read byte. A blank status thus gives a public message marked read, and with kKilled
// in the other byte the same message is killed as well. '%' sets neither private nor read.
TEST_F(Conversion, StatusAndKillFlags) {
  struct Case {
    char status;
    uint8_t read;
    bool is_private, was_read, killed;
  };
  const Case cases[] = {
      {' ', qwk::kActive, false, true, false}, {'-', qwk::kActive, false, false, false},
      {'+', qwk::kActive, true, true, false},  {'*', qwk::kActive, true, false, false},
      {'`', qwk::kActive, true, true, false},  {'~', qwk::kActive, true, false, false},
      {'%', qwk::kActive, false, false, false}, {' ', qwk::kKilled, false, true, true},
      // Only 0xE2 kills: today's systems write 0xFF or a blank for an active message.
      {' ', 0xFF, false, true, false}, {' ', ' ', false, true, false}, {' ', 0, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.status) + " read " + std::to_string(c.read));
    Message m;
    m.status = c.status;
    m.read = c.read;
    const t_SK2_Msg& r = convert(m);
    EXPECT_EQ(r.Msg_private(), c.is_private);
    EXPECT_EQ(r.Msg_read(), c.was_read);
    EXPECT_EQ(r.Msg_kill(), c.killed);
  }
}

// The addressee must equal the whole user name, whatever the case, so "JOHN" is not "John Doe".
// The name SYSOP counts as the user's own when the sysop flag is set, even if no user name is
// known. An empty addressee must not match an empty user name, or such mail would all be personal.
TEST_F(Conversion, PersonalMail) {
  struct Case {
    const char* to;
    bool sysop;
    const char* user;
    bool personal;
  };
  const Case cases[] = {
      {"JOHN DOE", false, "John Doe", true},   {"john doe", false, "John Doe", true},
      {"JOHN", false, "John Doe", false},      {"SYSOP", false, "John Doe", false},
      {"Sysop", true, "John Doe", true},       {"sysop", true, "", true},
      {"", false, "", false},                  // no user name: a blank addressee is nobody's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.to) + (c.sysop ? " (sysop)" : ""));
    // Must come before the flag and the name are set, since it overwrites all of bbs_.
    SetUp();
    bbs_.set_Sysop(c.sysop);
    std::strcpy(bbs_.UserName, c.user);
    Message m;
    m.to = c.to;
    EXPECT_EQ(convert(m).Rdr_Personal(), c.personal);
  }
}

// An upper-case "RE:" is taken off together with the blanks after it; "Re:" and "re:" stay. The
// length limit counts the three characters removed: with Subj_Length 8, five characters remain
// after "RE:", here " ABCD", and without the blank that is "ABCD". A subject with no "RE:" gets
// the full limit, so 6 keeps "ABCDEF". Name_Length cuts the addressee in the same plain way.
TEST_F(Conversion, NamesAndSubjects) {
  struct Case {
    const char* subject;
    int name_length, subj_length;
    const char* to;
    const char* want_to;
    const char* want_subject;
  };
  const Case cases[] = {
      {"RE: Lunch", 25, 25, "JANE SMITH", "JANE SMITH", "Lunch"},
      {"Re: Lunch", 25, 25, "JANE SMITH", "JANE SMITH", "Re: Lunch"},
      {"re:Lunch", 25, 25, "JANE SMITH", "JANE SMITH", "re:Lunch"},
      {"RE:", 25, 25, "JANE SMITH", "JANE SMITH", ""},
      {"RE:1234567890123456789012", 25, 25, "X", "X", "1234567890123456789012"},
      {"RE: ABCDEFGHIJ", 25, 8, "X", "X", "ABCD"},  // Subj_Length - 3 characters after "RE:"
      {"ABCDEFGHIJ", 4, 6, "JANE SMITH", "JANE", "ABCDEF"},
      {"RE: x", 25, 2, "X", "X", ""},               // a limit below 3 keeps nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    // There is no SetUp() in this loop, so both limits have to be set for each case; otherwise the
    // short ones would carry over.
    bbs_.Name_Length = static_cast<int16_t>(c.name_length);
    bbs_.Subj_Length = static_cast<int16_t>(c.subj_length);
    Message m;
    m.subject = c.subject;
    m.to = c.to;
    const t_SK2_Msg& r = convert(m);
    EXPECT_STREQ(r.To, c.want_to);
    EXPECT_STREQ(r.Subj, c.want_subject);
  }
}

// The high byte of the number may be a blank, 0x20, that was not meant as a number. With 120
// conferences listed it is dropped and 5 stays 5; with 300 it is taken at its value, giving 0x20 *
// 256 + 5 = 8197. A high byte other than a blank counts whatever the list's length: 300 is 1 * 256
// + 44 and stays 300 with 255 conferences.
TEST_F(Conversion, ConferenceNumbers) {
  struct Case {
    uint16_t conference;
    bool blank_ext;
    unsigned count;
    uint16_t want;
  };
  const Case cases[] = {
      {5, true, 120, 5},      {5, true, 300, 8197},   {300, false, 301, 300},
      {300, false, 255, 300},  // a real high byte counts with few conferences listed
      {1001, false, 12, 1001}, {0, false, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.conference) + " of " + std::to_string(c.count));
    Message m;
    m.conference = c.conference;
    m.ext_conf_blank = c.blank_ext;
    const t_SK2_Msg& r = convert(m, c.count);
    EXPECT_EQ(+r.Conf_nbr, c.want);
    EXPECT_EQ(+r.SK_Conf, c.want);
    // Conference 0 is the one whose messages are not marked as echo mail.
    EXPECT_EQ(r.Msg_echo(), c.want != 0);
  }
}

// The stored text always ends with a line end: one is added if missing, so an empty text becomes a
// single "\n" and counts as one line. A back-quote or 0xFA turns into ESC when "[" follows it, and
// Msg_Type becomes 1 only if that happened. With the conversion off the text is left alone and the
// type stays 0. Text_size leaves out the terminating NUL.
TEST_F(Conversion, TextLinesAndAnsi) {
  struct Case {
    const char* what;
    std::string text;  // as the packet holds it, '\n' for 0xE3
    bool ansi;         // ConvertANSI
    std::string want;
    unsigned lines;
    uint16_t type;
  };
  const Case cases[] = {
      {"empty", "", true, "\n", 1, 0},
      {"two lines", "a\nb\n", true, "a\nb\n", 2, 0},
      {"last line without its end", "a\nb", true, "a\nb\n", 2, 0},
      {"back-quote colour", "`[1mHi\n", true, "\x1b[1mHi\n", 1, 1},
      {"0xFA colour", "\xfa[0m\n", true, "\x1b[0m\n", 1, 1},
      {"back-quote alone stays", "it`s\n", true, "it`s\n", 1, 0},
      {"conversion off", "`[1mHi\n", false, "`[1mHi\n", 1, 0},
      {"blank lines kept", "a\n\n\nb\n", true, "a\n\n\nb\n", 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Message m;
    m.text = c.text;
    const t_SK2_Msg& r = convert(m, 10, c.ansi);
    EXPECT_EQ(std::string(r.text), c.want);
    EXPECT_EQ(+r.Text_size, c.want.size());
    EXPECT_EQ(+r.nlines, c.lines);
    EXPECT_EQ(+r.Msg_Type, c.type);
  }
}

// The hardest fit: 126 full blocks are read and a line end still has to be added. The 16,128
// characters fill indexes 0 to 16127, the "\n" goes to 16128 and the NUL to 16129, so the text
// field needs at least 16,130 bytes.
TEST_F(Conversion, FullTextKeepsItsLastLineEndInsideTheField) {
  Message m;
  m.text = std::string(130 * 128, 'y');  // no line end at all, more than 126 blocks
  // The header and 130 text blocks, so the count itself is true and the cut is due to the limit of
  // 126.
  m.blocks = "131";
  const t_SK2_Msg& r = convert(m);
  EXPECT_EQ(+r.Text_size, 126 * 128 + 1);
  EXPECT_EQ(r.text[r.Text_size - 1], '\n');
  EXPECT_EQ(r.text[r.Text_size], '\0');
  EXPECT_EQ(+r.nlines, 1);
}

// Two kinds of tag are told apart. "PCRelay:" is found on the line above the last, or in a text of
// one line, and must match in case; it sets network 10 and the route flag and gives the origin,
// which ends at the first blank and holds at most 20 characters. The tags RNET, QNET, TNET and
// CNET stand at the start of the last line, and set networks 1 to 4 with neither route nor origin;
// "qNeT" shows that case does not matter there.
TEST_F(Conversion, NetworkTags) {
  struct Case {
    const char* what;
    std::string text;
    uint16_t network;
    bool route;
    const char* origin;
  };
  const Case cases[] = {
      {"PCRelay origin", "Hello\nPCRelay:MYBBS -> somewhere else\nRelayNet\n", 10, true, "MYBBS"},
      {"PCRelay blank after the colon", "Hello\nPCRelay: MYBBS\nRelayNet\n", 10, true, ""},
      {"PCRelay on the last line only", "Hello\nPCRelay:MYBBS\n", 0, false, ""},
      {"PCRelay origin cut to 20", "x\nPCRelay:ABCDEFGHIJKLMNOPQRSTUVWXYZ\nz\n", 10, true, "ABCDEFGHIJKLMNOPQRST"},
      {"PCRelay other case", "x\npcrelay:MYBBS\nz\n", 0, false, ""},
      {"one line holding the tag", "PCRelay:ONE", 10, true, "ONE"},
      {"RNET", "Hello\nRNET: the net\n", 1, false, ""},
      {"qnet any case", "Hello\nqNeT 1.0\n", 2, false, ""},
      {"TNET", "TNET\n", 3, false, ""},
      {"CNET", "a\nb\nCNET\n", 4, false, ""},
      {"tag not on the last line", "RNET\nmore\n", 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears conf_, where the tags leave their result; a case expecting network 0 would otherwise
    // see the one found before it.
    SetUp();
    Message m;
    m.text = c.text;
    const t_SK2_Msg& r = convert(m);
    EXPECT_EQ(+conf_.network, c.network);
    EXPECT_EQ(conf_.route(), c.route);
    EXPECT_STREQ(r.Origin, c.origin);
  }
}

// The lines are taken from the top down to the first that is neither a known key nor a kludge. Key
// lines leave the text and kludges stay in place. The blank line that closes the block goes with
// the key lines, but stays if a kludge is left above it. "@USER@," starts with @ too, yet it ends
// the block, so the "To:" under it remains text. Where nothing else is left, the text is a single
// line end.
TEST_F(Conversion, ExtendedHeaderLines) {
  // The header fields hold 25 characters; the full values come in lines at
  // the top of the text, which leave it.  Kludge lines stay.
  const std::string long_to = "Johannes Maximilian Doe-Smithers";      // 32 characters
  const std::string long_from = "Bartholomew Q. Featherstonehaugh III";  // 36
  const std::string long_subj = "Modem settings for the new 56k line at the club";  // 47
  struct Case {
    const char* what;
    std::string text;
    std::string to, from, subject;  // stored fields
    std::string want_text;
    bool personal;
  };
  const Case cases[] = {
      {"full values, the blank line after them goes",
       "To: " + long_to + "\nFrom: " + long_from + "\nSubject: " + long_subj + "\n\nBody\n", long_to, long_from,
       long_subj, "Body\n", true},
      {"kludges stay with the blank line under them",
       "@MSGID: 1:2/3 4567abcd\nTo: " + long_to + "\n@TZ: 0100\nSubject: " + long_subj + "\n\nBody\n", long_to,
       "A SENDER", long_subj, "@MSGID: 1:2/3 4567abcd\n@TZ: 0100\n\nBody\n", true},
      {"kludges alone change nothing", "@MSGID: 1:2/3 1\n@REPLY: 1:2/3 0\nBody\n", "ALL", "A SENDER", "A subject",
       "@MSGID: 1:2/3 1\n@REPLY: 1:2/3 0\nBody\n", false},
      {"any case of the key, no blank after the colon", "TO:Jane Smith\nsubject:  Lunch today  \nBody\n",
       "Jane Smith", "A SENDER", "Lunch today", "Body\n", false},
      {"RE: rule on the full subject", "Subject: RE: " + long_subj + "\nBody\n", "ALL", "A SENDER", long_subj,
       "Body\n", false},
      {"Re: in mixed case stays", "Subject: Re: Lunch\nBody\n", "ALL", "A SENDER", "Re: Lunch", "Body\n", false},
      {"cut to the record's fields", "To: " + std::string(60, 'T') + "\nSubject: " + std::string(70, 'S') + "\n",
       std::string(45, 'T'), "A SENDER", std::string(50, 'S'), "\n", false},
      {"a line below the body's start is text", "Hello\nTo: Somebody Else\n", "ALL", "A SENDER", "A subject",
       "Hello\nTo: Somebody Else\n", false},
      {"a macro line is no kludge", "@USER@,\nTo: the point: read this\n", "ALL", "A SENDER", "A subject",
       "@USER@,\nTo: the point: read this\n", false},
      {"the first of a repeated key counts", "To: First Person\nTo: Second Person\nBody\n", "First Person",
       "A SENDER", "A subject", "Body\n", false},
      {"an empty value keeps the header field", "To:\nBody\n", "ALL", "A SENDER", "A subject", "Body\n", false},
      {"text of header lines only", "To: " + long_to + "\n", long_to, "A SENDER", "A subject", "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // At 32 characters this name does not fit the header's field, so a match can come only from a
    // full "To:" line. The personal cases are therefore just those whose text holds long_to.
    std::strcpy(bbs_.UserName, long_to.c_str());
    bbs_.Name_Length = 20;  // the replies' limit: no bar to a full value
    Message m;
    m.text = c.text;
    const t_SK2_Msg& r = convert(m);
    EXPECT_EQ(std::string(r.To), c.to);
    EXPECT_EQ(std::string(r.From), c.from);
    EXPECT_EQ(std::string(r.Subj), c.subject);
    EXPECT_EQ(std::string(r.text), c.want_text);
    // The size must shrink with the lines taken out, not keep the length that was read.
    EXPECT_EQ(+r.Text_size, c.want_text.size());
    EXPECT_EQ(r.Rdr_Personal(), c.personal);
  }
}

// Each field is settled by itself: From and Subject are given here, To is not and so comes from
// the text. The given subject still passes through the "RE:" rule, and its remaining 43 characters
// are not cut to the Subj_Length of 25.
TEST_F(Conversion, FullValuesOfHeadersDat) {
  // Given values win over the lines of the text, which leave it all the same;
  // a value not given comes from the text, else from the header.
  import::Full_Header given;
  given.from = "Bartholomew Q. Featherstonehaugh III";
  given.subject = "RE: The subject as HEADERS.DAT gives it in full";
  Message m;
  // This header name alone would make the message personal, as it equals the user's name. The
  // longer name in the text replaces it before the comparison.
  m.to = "JOHN DOE";
  m.text = "From: Someone Else Entirely Of Somewhere\nTo: John Doe of the Springfield Branch\n\nBody\n";
  const t_SK2_Msg& r = convert(m, 10, true, &given);
  EXPECT_STREQ(r.From, "Bartholomew Q. Featherstonehaugh III");
  EXPECT_STREQ(r.Subj, "The subject as HEADERS.DAT gives it in full");
  EXPECT_STREQ(r.To, "John Doe of the Springfield Branch");
  EXPECT_FALSE(r.Rdr_Personal());  // the full addressee is another one
  EXPECT_EQ(std::string(r.text), "Body\n");
}

TEST_F(Conversion, Utf8TextAndFields) {
  struct Case {
    const char* what;
    std::string to, from, subject, text;  // as the packet holds them
    std::string want_to, want_from, want_subject, want_text;
    bool personal;
  };
  // The literals are split after some hex escapes because an escape takes in all hex digits that
  // follow: "\x9Fe" would be read as one number.
  const Case cases[] = {
      {"UTF-8 everywhere", "J\xC3\xBCrgen M\xC3\xBCller", "Ren\xC3\xA9", "Caf\xC3\xA9 \xE2\x82\xAC",
       "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 5\xE2\x82\xAC\n\xE6\x97\xA5\xE6\x9C\xAC\n", "J\x81rgen M\x81ller", "Ren\x82",
       "Caf\x82 ?", "Gr\x81\xE1" "e - 5?\n??\n", true},
      {"code page 437 untouched", "J\x81rgen M\x81ller", "Ren\x82", "Caf\x82", "Gr\x81\xE1" "e \xC9\xCD\xBB\n",
       "J\x81rgen M\x81ller", "Ren\x82", "Caf\x82", "Gr\x81\xE1" "e \xC9\xCD\xBB\n", true},
      {"UTF-8 extended lines", "ALL", "X", "Y",
       "To: J\xC3\xBCrgen M\xC3\xBCller\nSubject: \xC3\x9C" "ber \xE2\x80\x9C" "dies\xE2\x80\x9D und das, ein langer Betreff\nText\n",
       "J\x81rgen M\x81ller", "X", "\x9A" "ber \"dies\" und das, ein langer Betreff", "Text\n", true},
      {"a field cut inside a character", "ALL", "Fran\xC3\xA7ois-Xavier de las \xC3\xA9", "S", "t\n", "ALL",
       "Fran\x87ois-Xavier de las", "S", "t\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The name has to be converted like the message before the two are compared. The second case
    // shows it: its addressee is in code page 437, the user name in UTF-8, and the mail is still
    // personal.
    std::strcpy(bbs_.UserName, "J\xC3\xBCrgen M\xC3\xBCller");  // CONTROL.DAT in UTF-8 too
    Message m;
    m.to = c.to;
    m.from = c.from;
    m.subject = c.subject;
    m.text = c.text;
    const t_SK2_Msg& r = convert(m);
    EXPECT_EQ(std::string(r.To), c.want_to);
    EXPECT_EQ(std::string(r.From), c.want_from);
    EXPECT_EQ(std::string(r.Subj), c.want_subject);
    EXPECT_EQ(std::string(r.text), c.want_text);
    EXPECT_EQ(+r.Text_size, c.want_text.size());
    EXPECT_EQ(r.Rdr_Personal(), c.personal);
  }
}

// Each macro is replaced once, at its first place in the text, by the value at its index. An empty
// value still replaces, which removes the macro; a macro whose index is not below count is left
// standing.
TEST(UserMacros, Replacement) {
  import::User_Info info;
  info.count = 25;
  info.values[0] = "John Doe";  // @USER@
  info.values[1] = "John";      // @FIRST@
  info.values[2] = "";          // @CITY@
  struct Case {
    const char* what;
    std::string text;
    std::string want;
    // Defaults to 25 so that just the last case names it: with a count of 1, values[0] for @USER@
    // is in use and @FIRST@ is not.
    size_t count = 25;
  };
  const Case cases[] = {
      {"first occurrence only", "Hi @FIRST@, @FIRST@!\n", "Hi John, @FIRST@!\n"},
      {"lower case is no macro", "Hi @first@\n", "Hi @first@\n"},
      {"empty value removes", "From @CITY@.\n", "From .\n"},
      {"several macros", "@USER@ (@FIRST@)\n", "John Doe (John)\n"},
      {"no @ at all", "plain\n", "plain\n"},
      {"values beyond the count stay", "@FIRST@\n", "@FIRST@\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto msg = std::make_unique<t_SK2_Msg>();
    // Text_size starts at 0, so the size checked below must have been set by ExpandUserMacros(),
    // even for a text without any macro.
    std::memset(msg.get(), 0, sizeof *msg);
    std::strcpy(msg->text, c.text.c_str());
    info.count = c.count;
    import::ExpandUserMacros(msg.get(), info);
    EXPECT_EQ(std::string(msg->text), c.want);
    EXPECT_EQ(+msg->Text_size, c.want.size());
  }
}

// The value is 34 characters longer than the macro it replaces. In a full field the replacement is
// left out as a whole; neither the value nor the end of the text is cut to make it fit.
TEST(UserMacros, NoGrowthBeyondTheField) {
  import::User_Info info;
  info.count = 1;
  info.values[0] = std::string(40, 'v');
  auto msg = std::make_unique<t_SK2_Msg>();
  std::memset(msg.get(), 0, sizeof *msg);
  // 6 characters of macro, kMsgTextSize - 8 of filling and the line end make kMsgTextSize - 1,
  // which leaves one byte for the NUL.
  std::string text = "@USER@" + std::string(kMsgTextSize - 1 - 6 - 1, 'x') + "\n";  // a full field
  ASSERT_EQ(text.size(), kMsgTextSize - 1);
  std::memcpy(msg->text, text.data(), text.size() + 1);
  import::ExpandUserMacros(msg.get(), info);
  EXPECT_EQ(std::string(msg->text), text);  // left as it was
  EXPECT_EQ(+msg->Text_size, text.size());
  // With room, the same replacement is made.
  text = "@USER@\n";
  // Only the front of the field is overwritten, and Text_size still has the full length from the
  // call before. The replacement below can succeed only if the room is worked out from the NUL.
  std::memcpy(msg->text, text.data(), text.size() + 1);
  import::ExpandUserMacros(msg.get(), info);
  EXPECT_EQ(std::string(msg->text), std::string(40, 'v') + "\n");
}

}  // namespace
