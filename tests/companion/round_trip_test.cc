// The whole way of one answer through the real programs: a packet made by
// make_demo_packet, imported by PKTLOAD, the message read with mbtool show
// and answered with mbtool reply, the reply packet made by REPMAKE and
// unpacked again, where the reply stands with its conference, addressee,
// subject, reference and text; the original is marked as answered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/mbtool_fixture.h"
#include "platform/process.h"
#include "qwk/format.h"
#include "qwk/reply_reader.h"
#include "support/scratch_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RoundTrip, PacketShowReplyReplyPacket) {
  testing_support::Scratch_Dir scratch{"roundtrip"};
  const std::string home = scratch.path() + "/";
  const std::map<std::string, std::string> env = {{"SKIMBT", home}, {"SKMBT", ""}};
  auto run = [&](const std::string& program, const std::vector<std::string>& args, const std::string* input = nullptr) {
    Child_Result r = Run_Program(program, args, home, env, input);
    EXPECT_EQ(r.code, 0) << program << "\n" << r.out << r.err;
    return r;
  };

  run("make_demo_packet", {home + "DEMO.QWK", home + "packet"});
  run("PKTLOAD", {home + "DEMO.QWK"});

  // "Hello John" (number 102) is addressed to the user: it is filed in the
  // personal conference.
  Child_Result list = run("mbtool", {"msgs", "DEMO", "personal"});
  ASSERT_TRUE(Has(list.out, "JANE SMITH")) << list.out;
  Child_Result shown = run("mbtool", {"show", "DEMO", "personal", "102"});
  EXPECT_TRUE(Has(shown.out, "From:       JANE SMITH\nTo:         JOHN DOE\nSubject:    Hello John\n")) << shown.out;
  EXPECT_TRUE(Has(shown.out, "good to see you here.")) << shown.out;

  const std::string text = "Yes, all of them. Grüße!\nJohn\n";
  run("mbtool", {"reply", "DEMO", "personal", "102"}, &text);

  run("REPMAKE", {"DEMO"});
  ASSERT_TRUE(std::filesystem::exists(home + "DEMO.REP"));
  platform::ChildExit end;
  ASSERT_EQ(platform::run_child({"unzip", "-q", "-o", home + "DEMO.REP", "-d", home + "rep"}, &end), 0);
  ASSERT_EQ(end.code, 0);
  std::string bytes, error;
  ASSERT_EQ(platform::read_file(home + "rep/DEMO.MSG", &bytes), 0);
  qwk::Reply_File file;
  ASSERT_TRUE(qwk::Read_Reply_File(bytes, &file, &error)) << error;
  EXPECT_EQ(file.bbs_id, "DEMO");
  ASSERT_EQ(file.messages.size(), 1u);
  const qwk::Reply_Message& m = file.messages[0];
  EXPECT_EQ(m.conference(), 0u);
  EXPECT_EQ(qwk::Field_Text(m.header.MsgNumber, sizeof m.header.MsgNumber), "0");  // a reply's conference
  EXPECT_EQ(m.to(), "JANE SMITH");
  EXPECT_EQ(m.from(), "JOHN DOE");
  EXPECT_EQ(m.subject(), "Re: Hello John");
  EXPECT_EQ(qwk::Field_Text(m.header.Refer, sizeof m.header.Refer), "102");
  EXPECT_EQ(m.text(), "Yes, all of them. Gr\x81\xE1" "e!\nJohn\n");

  // The original is marked as answered, the reply as exported.
  Child_Result original = run("mbtool", {"--json", "show", "DEMO", "personal", "102"});
  EXPECT_TRUE(Has(original.out, "\"replied\"")) << original.out;
  Child_Result reply = run("mbtool", {"--json", "show", "DEMO", "replies", "1"});
  EXPECT_TRUE(Has(reply.out, "\"exported\"")) << reply.out;
}

}  // namespace
