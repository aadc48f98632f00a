// Message record setters, text checksum and the message stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "mailbase/message_fields.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace {

// Checks the setters that fill a message record, the checksum over its text, and the function that
// writes a record to a file. The tests build on a zeroed record and read the fields back, so what
// they find comes from the calls they made. Setters cut their input to the field, and the length
// set with SK2_MsgSize decides how much text the checksum and the stream take in.
std::unique_ptr<t_SK2_Msg> blank() {
  auto m = std::make_unique<t_SK2_Msg>();
  std::memset(m.get(), 0, sizeof(t_SK2_Msg));
  return m;
}

TEST(MessageFields, NameAndSubjectAreCutThenTrimmed) {
  struct Case {
    const char* text;
    int limit;
    const char* to;    // expected To / From
    const char* subj;  // expected Subj with the same arguments
  };
  const std::string name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  const std::string long60(60, 'x');
  const std::string x45(45, 'x');
  const Case cases[] = {
      {name30.c_str(), 25, "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {long60.c_str(), 100, x45.c_str(), nullptr},
      {"   ", 45, "", ""},
      {"  Bob Smith  ", 45, "Bob Smith", "Bob Smith"},
      {"Bob      Smith", 5, "Bob", "Bob"},  // cut inside the blanks, then trimmed
      {"", 10, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.limit));
    auto m = blank();
    // Filling the field with Z first shows that the setter clears it to the end: after "Bob" the
    // loop below must find zeros in place of the old letters.
    std::memset(m->To, 'Z', sizeof m->To);
    SK2_MsgTo(m.get(), c.text, c.limit);
    EXPECT_STREQ(m->To, c.to);
    for (size_t i = std::strlen(m->To); i < sizeof m->To; ++i) EXPECT_EQ(m->To[i], 0) << i;
    SK2_MsgFrom(m.get(), c.text, c.limit);
    EXPECT_STREQ(m->From, c.to);
    // Null marks the row whose subject differs: To and From keep 45 of the 60 characters, while
    // Subj has room for 50 and is checked after the loop.
    if (c.subj != nullptr) {
      SK2_MsgSubject(m.get(), c.text, c.limit);
      EXPECT_STREQ(m->Subj, c.subj);
    }
  }
  auto m = blank();
  SK2_MsgSubject(m.get(), long60.c_str(), 100);
  EXPECT_EQ(std::string(m->Subj), std::string(50, 'x'));
  EXPECT_EQ(m->Extra[0], 0);  // nothing spilled past the field
}

TEST(MessageFields, PackedDateAndTime) {
  auto m = blank();
  EXPECT_EQ(SK2_MsgDate(m.get(), 1993, 6, 22), 47830);
  // Years 93 and 1993 pack alike: 93 << 9 is 47616, and adding 6 << 5 and 22 gives 47830.
  EXPECT_EQ(SK2_MsgDate(m.get(), 93, 6, 22), 47830);
  EXPECT_EQ(+m->date, 47830);
  EXPECT_EQ(SK2_MsgTime(m.get(), 13, 45, 0), (13 << 11) + (45 << 5));
  // Seconds are not halved: 40 seconds carry into the minutes.
  EXPECT_EQ(SK2_MsgTime(m.get(), 0, 0, 40), 40);
}

TEST(MessageFields, FlagSettersTakeBitZeroAndKeepOthers) {
  auto m = blank();
  m->flags = 0xFFFF;
  // Bit 0 of 2 is clear, so this clears the private bit 0x0002 and gives 0xFFFD; the next call
  // then takes out 0x4000.
  SK2_MsgPrivate(m.get(), 2);
  EXPECT_EQ(+m->flags, 0xFFFD);
  SK2_PersonalMsg(m.get(), 0);
  EXPECT_EQ(+m->flags, 0xBFFD);
  m->flags = 0;
  SK2_MsgRead(m.get(), 1);
  SK2_MsgEcho(m.get(), 1);
  SK2_MsgDead(m.get(), 1);
  SK2_MsgHasReplies(m.get(), 1);
  EXPECT_EQ(+m->flags, 0x001D);
}

TEST(MessageFields, NewMsgKeepsTextAndCrcCoversTextOnly) {
  auto m = blank();
  std::memset(m.get(), 0x55, sizeof(t_SK2_Msg));
  std::strcpy(m->text, "abc");
  SK2_NewMsg(m.get());
  EXPECT_EQ(+m->Msg_nbr, 0);
  EXPECT_EQ(+m->Hdr_CRC, 0);
  EXPECT_STREQ(m->text, "abc");
  // The length comes from the record, not from the terminator: with size 0 the text "abc" adds
  // nothing and the checksum is 0.
  SK2_MsgSize(m.get(), 0);
  EXPECT_EQ(SK2_CRC(m.get(), m->text), 0);
  SK2_MsgSize(m.get(), 3);
  EXPECT_EQ(SK2_CRC(m.get(), m->text), 0x1EE4);
  EXPECT_EQ(+m->Hdr_CRC, 0x1EE4);
}

TEST(MessageFields, SetBbsOriginDestinationStayInTheirFields) {
  auto m = blank();
  SK2_SetBBS(m.get(), "TOOLONGIDENT");
  EXPECT_STREQ(m->BBS, "TOOLONGI");
  SK2_SetOrigin(m.get(), std::string(40, 'o').c_str());
  EXPECT_EQ(std::strlen(m->Origin), 20u);
  EXPECT_EQ(m->Destination[0], 0);
  SK2_SetDestination(m.get(), "NODE");
  EXPECT_STREQ(m->Destination, "NODE");
}

TEST(MessageFields, StreamIsHeaderThenExactText) {
  testing_support::Scratch_Dir scratch("msgstream");
  const std::string path = scratch.path() + "/stream";
  {
    platform::File f;
    ASSERT_EQ(f.open(path, platform::OpenMode::CreateTruncate), 0);
    auto a = blank();
    std::strcpy(a->text, "one\ntwo\n");
    SK2_MsgSize(a.get(), 8);
    SK2_MsgNumber(a.get(), 1);
    ASSERT_EQ(SK2_WriteMsgStream(a.get(), a->text, f), 0);
    auto b = blank();
    SK2_MsgNumber(b.get(), 2);
    ASSERT_EQ(SK2_WriteMsgStream(b.get(), b->text, f), 0);  // empty text
  }
  std::string data;
  ASSERT_EQ(platform::read_file(path, &data), 0);
  // The second record starts at 255 + 8 = 263; its empty text adds no byte, not even a terminator.
  ASSERT_EQ(data.size(), 255u + 8u + 255u);
  EXPECT_EQ(data.substr(255, 8), "one\ntwo\n");
  EXPECT_EQ(static_cast<uint8_t>(data[263 + 2]), 2);  // Msg_nbr of the second header

  platform::File closed;
  auto c = blank();
  EXPECT_EQ(SK2_WriteMsgStream(c.get(), c->text, closed), -1);
}

}  // namespace
