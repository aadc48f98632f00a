// Fixture: an open mail base (store started, MAIL and AREAS created in a
// scratch home) with helpers to set up a BBS, conferences and messages.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "store/check.h"
#include "support/home.h"

// Bits of a message record's flags word, for building test messages.
namespace message_flags {
enum : uint16_t {
  Read = 1u << 8,
  Delete = 1u << 10,
  Exported = 1u << 11,
  Save = 1u << 12,
  Marked = 1u << 13,
  Personal = 1u << 14,
  NewlyRead = 1u << 15,
};
}  // namespace message_flags

class MailbaseTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    ASSERT_EQ(SK2_Init(), 0);
    ASSERT_EQ(SK2_OpenMailbase(), 0);
  }

  // After every test the two store files must be sound.
  void TearDown() override {
    SK2_Exit();
    MB_FreeBBSList();
    for (const char* base : {"MAIL", "AREAS"}) {
      const kb::CheckReport report = kb::check_files(home_ + base, kb::known_definition(base));
      EXPECT_TRUE(report.ok()) << base << "\n" << report.text();
    }
    HomeTest::TearDown();
  }


  // A new BBS with its three special conferences.
  BBS_Config make_bbs(const char* id, const char* name = "Test BBS") {
    BBS_Config cfg{};
    std::strcpy(cfg.BBS_ID, id);
    std::strcpy(cfg.BBS_Name, name);
    cfg.Packet = 2;
    EXPECT_EQ(SK2_MakeBBS(&cfg), 0);
    return cfg;
  }

  void add_conf(BBS_Config* cfg, int number, const char* name, int member = 1) {
    char buf[21];
    std::strncpy(buf, name, 20);
    buf[20] = '\0';
    ASSERT_EQ(SK2_AddConference(cfg, member, buf, number, 0), 0);
  }

  t_Conf get_conf(const char* id, int number) {
    t_Conf c{};
    EXPECT_EQ(SK2_GetConference(id, &c, 0, number, "", 0, 2, 3), 0) << "conference " << number;
    return c;
  }

  void put_conf(t_Conf c) { ASSERT_EQ(SK2_PutConference(&c), 0); }

  static std::unique_ptr<t_SK2_Msg> message(const char* id, uint16_t conf, int32_t number,
                                            const char* to = "SOMEONE", const char* text = "hello\n") {
    auto m = std::make_unique<t_SK2_Msg>();
    std::memset(m.get(), 0, sizeof(t_SK2_Msg));
    SK2_SetBBS(m.get(), id);
    m->Conf_nbr = conf;
    m->SK_Conf = conf;
    m->Msg_nbr = number;
    SK2_MsgTo(m.get(), to, 45);
    SK2_MsgFrom(m.get(), "AUTHOR", 45);
    SK2_MsgSubject(m.get(), "Subject", 50);
    std::strcpy(m->text, text);
    return m;
  }

  // Files a message through the conference it came from (read, add, write back).
  int file(const char* id, uint16_t conf_number, t_SK2_Msg* m) {
    if (SK2_OpenConference(id, &open_conf_, static_cast<int16_t>(conf_number)) != 0) return -2;
    const int r = SK2_AddMessageToConference(&open_conf_, m);
    SK2_CloseConference(&open_conf_);
    return r;
  }

  // Message numbers of one conference in index-1 order.
  std::vector<int32_t> numbers(const char* id, uint16_t sk_conf) {
    std::vector<int32_t> out;
    t_SK2_Msg* m = walk_.get();
    SK2_NewMsg(m);
    for (int r = SK2_ReadHeader(id, m, 3, 0, sk_conf, 1); r == 0; r = SK2_ReadHeader(id, m, 1, 0, sk_conf, 1))
      out.push_back(static_cast<int32_t>(m->Msg_nbr));
    return out;
  }

  // Buffers the store may keep as current records between calls.
  t_Conf open_conf_{};
  std::unique_ptr<t_SK2_Msg> walk_ = std::make_unique<t_SK2_Msg>();
};
