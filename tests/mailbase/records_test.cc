// Flag accessors of the mail-base records land on the documented bits, and
// setters change nothing else.
#include <gtest/gtest.h>

#include <cstring>

#include "mailbase/bbslist.h"
#include "mailbase/records.h"

namespace {

// Pins one-bit flags of the record types to a byte and bit of the stored layout. A table row pairs
// a setter and a getter with the offset and mask they must hit, and check_flags runs the rows on a
// fresh record of that type. Fields wider than one bit do not fit this scheme and are checked by
// value after the tables.
template <typename Rec>
struct FlagCase {
  const char* name;
  void (Rec::*set)(unsigned);
  bool (Rec::*get)() const;
  size_t offset;  // byte of the record holding the bit
  uint8_t mask;
};

// Each row gets a zeroed record, so the masked bit must be the one thing that differs from zero; a
// setter that touches a neighbouring flag fails here even when its getter agrees.
template <typename Rec, size_t N>
void check_flags(const FlagCase<Rec> (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec rec{};
    (rec.*c.set)(1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&rec);
    // The limit of 400 bytes takes in the flag bytes of the tables, the highest at 344, without
    // walking through the whole message text.
    for (size_t i = 0; i < sizeof(Rec) && i < 400; ++i) EXPECT_EQ(bytes[i], i == c.offset ? c.mask : 0) << "byte " << i;
    EXPECT_TRUE((rec.*c.get)());
    (rec.*c.set)(2);  // bit 0 of the argument only
    EXPECT_FALSE((rec.*c.get)());
  }
}

// The flags form one 16-bit word stored low byte first: Rdr_Personal, 0x4000 in the word, shows as
// 0x40 in byte 150. Net_has_msg lies apart, in byte 211.
TEST(RecordFlags, MessageFlagsSitOnTheirBits) {
  using M = t_SK2_Msg;
  static const FlagCase<M> cases[] = {
      {"Msg_read", &M::set_Msg_read, &M::Msg_read, 149, 0x01},
      {"Msg_private", &M::set_Msg_private, &M::Msg_private, 149, 0x02},
      {"Msg_echo", &M::set_Msg_echo, &M::Msg_echo, 149, 0x04},
      {"Msg_kill", &M::set_Msg_kill, &M::Msg_kill, 149, 0x08},
      {"Msg_replies", &M::set_Msg_replies, &M::Msg_replies, 149, 0x10},
      {"Rdr_RtnRcpt", &M::set_Rdr_RtnRcpt, &M::Rdr_RtnRcpt, 149, 0x80},
      {"Rdr_Read", &M::set_Rdr_Read, &M::Rdr_Read, 150, 0x01},
      {"Rdr_Replied_To", &M::set_Rdr_Replied_To, &M::Rdr_Replied_To, 150, 0x02},
      {"Rdr_Delete", &M::set_Rdr_Delete, &M::Rdr_Delete, 150, 0x04},
      {"Rdr_Exported", &M::set_Rdr_Exported, &M::Rdr_Exported, 150, 0x08},
      {"Rdr_Save", &M::set_Rdr_Save, &M::Rdr_Save, 150, 0x10},
      {"Rdr_Marked", &M::set_Rdr_Marked, &M::Rdr_Marked, 150, 0x20},
      {"Rdr_Personal", &M::set_Rdr_Personal, &M::Rdr_Personal, 150, 0x40},
      {"Rdr_NewlyRead", &M::set_Rdr_NewlyRead, &M::Rdr_NewlyRead, 150, 0x80},
      {"Net_has_msg", &M::set_Net_has_msg, &M::Net_has_msg, 211, 0x01},
  };
  check_flags(cases);
}

TEST(RecordFlags, ConferenceFlagsSitOnTheirBits) {
  using C = t_Conf;
  static const FlagCase<C> cases[] = {
      {"bulletins", &C::set_bulletins, &C::bulletins, 44, 0x01},
      {"all", &C::set_all, &C::all, 44, 0x08},
      {"personal", &C::set_personal, &C::personal, 44, 0x10},
      {"delunread", &C::set_delunread, &C::delunread, 44, 0x20},
      {"fido", &C::set_fido, &C::fido, 44, 0x40},
      {"route", &C::set_route, &C::route, 44, 0x80},
      {"auto_ansi", &C::set_auto_ansi, &C::auto_ansi, 45, 0x01},
  };
  check_flags(cases);
  t_Conf c{};
  // read_all takes two bits from bit 1 on, 3 << 1 = 0x0006, and save takes seven bits from bit 9
  // on, 0x7F << 9 = 0xFE00; the bits between them stay clear.
  c.set_read_all(3);
  c.set_save(0x7F);
  EXPECT_EQ(+c.flags, 0x0006 | 0xFE00);
}

TEST(RecordFlags, BbsConfigFlagsSitOnTheirBits) {
  using B = BBS_Config;
  static const FlagCase<B> cases[] = {
      {"Tagline", &B::set_Tagline, &B::Tagline, 342, 0x01},
      {"NewNews", &B::set_NewNews, &B::NewNews, 342, 0x02},
      {"NewBulletins", &B::set_NewBulletins, &B::NewBulletins, 342, 0x04},
      {"Extend_Chars", &B::set_Extend_Chars, &B::Extend_Chars, 342, 0x08},
      {"Keep_Non_Member", &B::set_Keep_Non_Member, &B::Keep_Non_Member, 342, 0x10},
      {"Sysop", &B::set_Sysop, &B::Sysop, 342, 0x20},
      {"NewReps", &B::set_NewReps, &B::NewReps, 342, 0x40},
      {"TaglineFile", &B::set_TaglineFile, &B::TaglineFile, 342, 0x80},
      {"AddConf", &B::set_AddConf, &B::AddConf, 343, 0x01},
      {"DelConf", &B::set_DelConf, &B::DelConf, 343, 0x02},
      {"ResetConf", &B::set_ResetConf, &B::ResetConf, 343, 0x04},
      {"RtnRcpt", &B::set_RtnRcpt, &B::RtnRcpt, 343, 0x08},
      {"Echo", &B::set_Echo, &B::Echo, 343, 0x10},
      {"NewFiles", &B::set_NewFiles, &B::NewFiles, 343, 0x20},
      {"Route", &B::set_Route, &B::Route, 344, 0x01},
      {"MixedCase", &B::set_MixedCase, &B::MixedCase, 344, 0x02},
      {"FidoTag", &B::set_FidoTag, &B::FidoTag, 344, 0x04},
  };
  check_flags(cases);
  BBS_Config b{};
  // NewMail takes the top two bits of byte 343, above NewFiles at 0x20, so 2 becomes 2 << 6 =
  // 0x80. Reading it back must give the number 2, not just true.
  b.set_NewMail(2);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&b)[343], 0x80);
  EXPECT_EQ(b.NewMail(), 2u);
}

TEST(RecordFlags, BbsListEntryFlagsSitOnTheirBits) {
  using E = t_BBS;
  static const FlagCase<E> cases[] = {
      {"NewReps", &E::set_NewReps, &E::NewReps, 57, 0x01},
      {"NewBulletins", &E::set_NewBulletins, &E::NewBulletins, 57, 0x08},
      {"NewFiles", &E::set_NewFiles, &E::NewFiles, 57, 0x10},
      {"NewNews", &E::set_NewNews, &E::NewNews, 57, 0x20},
      {"MarkedMail", &E::set_MarkedMail, &E::MarkedMail, 57, 0x40},
  };
  check_flags(cases);
  t_BBS e{};
  // Here NewMail lies in bits 1 and 2, between NewReps at 0x01 and NewBulletins at 0x08: 3 << 1 =
  // 0x0006.
  e.set_NewMail(3);
  EXPECT_EQ(+e.flags, 0x0006);
}

}  // namespace
