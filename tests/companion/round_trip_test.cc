// The way of one answer through the real programs: a packet made by
// make_demo_packet, imported by PKTLOAD, the message read with mbtool show
// and answered with mbtool reply; the original is marked as answered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "companion/mbtool_fixture.h"
#include "qwk/format.h"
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

  // The original is marked as answered.
  Child_Result original = run("mbtool", {"--json", "show", "DEMO", "personal", "102"});
  EXPECT_TRUE(Has(original.out, "\"replied\"")) << original.out;
  Child_Result reply = run("mbtool", {"--json", "show", "DEMO", "replies", "1"});
  EXPECT_TRUE(Has(reply.out, "\"to\":\"JANE SMITH\"") && Has(reply.out, "\"reply_to\":102")) << reply.out;
}

}  // namespace
