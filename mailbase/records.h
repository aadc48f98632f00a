// The three records of the mail base: the message (t_SK2_Msg), the
// conference (t_Conf) and the BBS configuration (BBS_Config).  They are file
// formats shared with the interactive reader: byte-packed, little-endian, no
// padding, texts NUL-terminated inside their fields.  Every offset is pinned
// by a static_assert below; flags are accessors over the raw flag words.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "util/bitfield.h"

static_assert(std::endian::native == std::endian::little,
              "the records below are mapped straight onto little-endian bytes");

// Special conference numbers, as stored in the 16-bit fields.
constexpr uint16_t kPersonalConf = 65532;  // -4 "Personal messages"
constexpr uint16_t kRepliesConf = 65533;   // -3 "Your replies"
constexpr uint16_t kNoiseConf = 65534;     // -2 "Noise Filtered Mail"
// The same numbers as the conference operations take them (signed).
constexpr int kPersonalConfNumber = -4;
constexpr int kRepliesConfNumber = -3;
constexpr int kNoiseConfNumber = -2;

constexpr size_t kMsgHeaderSize = 255;
constexpr size_t kMsgTextSize = 16130;  // in memory: text plus its NUL
constexpr size_t kMsgRecordSize = kMsgHeaderSize + kMsgTextSize;

#pragma pack(push, 1)

// Message record.  On disk a message is the 255-byte header followed by
// Text_size text bytes; in memory the text is followed by a NUL.
//
// OFFSET SIZE MEANING
//      0    2 Conf_nbr           conference number on the BBS
//      2    4 Msg_nbr            message number on the BBS
//      6   46 To                 addressee, trimmed, <= 45 chars
//     52   46 From               author, trimmed, <= 45 chars
//     98   51 Subj               subject, trimmed, <= 50 chars
//    149    2 flags              see the accessors
//    151    2 SK_Conf            mail-base conference (65532..65534 special)
//    153    2 Text_size          text bytes stored after the header
//    155    4 Refer_Msg_nbr      message answered, 0 if none
//    159    2 nlines             text lines
//    161    2 time               packed time written
//    163    2 date               packed date written
//    165    2 date_rcvd          packed date filed / exported, 0 after unexport
//    167   21 Origin             network origin
//    188   21 Destination        network destination of a routed reply
//    209    2 Cost               reader's, 0
//    211    1 net bits           Net_has_msg (bit 0), reserved 1-7
//    212    4 Orig_Msg_nbr       reader's, 0
//    216    4 Orig_Refer_Msg_nbr reader's, 0
//    220    2 Msg_Type           message type code
//    222    2 DupNumber          raised while the key is already taken
//    224   20 Extra              reserved, 0
//    244    9 BBS                BBS identifier
//    253    2 Hdr_CRC            CRC-16 of the text (0 when not computed)
//    255 16130 text              lines end with a line feed
struct t_SK2_Msg {
  uint16_t Conf_nbr;
  int32_t Msg_nbr;
  char To[46];
  char From[46];
  char Subj[51];
  uint16_t flags;
  uint16_t SK_Conf;
  uint16_t Text_size;
  int32_t Refer_Msg_nbr;
  uint16_t nlines;
  uint16_t time;
  uint16_t date;
  uint16_t date_rcvd;
  char Origin[21];
  char Destination[21];
  uint16_t Cost;
  uint8_t net_bits;
  int32_t Orig_Msg_nbr;
  int32_t Orig_Refer_Msg_nbr;
  uint16_t Msg_Type;
  uint16_t DupNumber;
  uint8_t Extra[20];
  char BBS[9];
  uint16_t Hdr_CRC;
  char text[kMsgTextSize];

  BITFIELD_FLAG(Msg_read, flags, 0)
  BITFIELD_FLAG(Msg_private, flags, 1)
  BITFIELD_FLAG(Msg_echo, flags, 2)
  BITFIELD_FLAG(Msg_kill, flags, 3)
  BITFIELD_FLAG(Msg_replies, flags, 4)
  BITFIELD_FLAG(Rdr_RtnRcpt, flags, 7)
  BITFIELD_FLAG(Rdr_Read, flags, 8)
  BITFIELD_FLAG(Rdr_Replied_To, flags, 9)
  BITFIELD_FLAG(Rdr_Delete, flags, 10)
  BITFIELD_FLAG(Rdr_Exported, flags, 11)
  BITFIELD_FLAG(Rdr_Save, flags, 12)
  BITFIELD_FLAG(Rdr_Marked, flags, 13)
  BITFIELD_FLAG(Rdr_Personal, flags, 14)
  BITFIELD_FLAG(Rdr_NewlyRead, flags, 15)
  BITFIELD_FLAG(Net_has_msg, net_bits, 0)
};

// Conference record, one per conference per BBS.
//
// OFFSET SIZE MEANING
//      0    9 BBS_ID          BBS identifier
//      9    2 rank            list position: 0 personal, 65535 replies,
//                             65534 noise, 65533 ordinary
//     11    2 number          conference number (65532..65534 special)
//     13   21 name            trimmed, <= 20 chars
//     34    2 member          1 when joined
//     36    2 num_msgs        messages filed
//     38    2 num_unread_msgs of these, without Rdr_Read
//     40    2 network         0 none, 1 RNET, 2 QNET, 3 TNET, 4 CNET, 10 PCRelay
//     42    2 marked_msgs     messages with Rdr_Marked
//     44    2 flags           see the accessors
//     46    1 mp_no_mail      reader's, 0
//     47    4 last_read       last message read
//     51    4 high_msg        highest message number ever offered
//     55    1 max_days        purge age
//     56    1 sort_preference reader's, starts at 4
//     57    2 subnumber       secondary number, 0 from the packet tools
struct t_Conf {
  char BBS_ID[9];
  uint16_t rank;
  uint16_t number;
  char name[21];
  uint16_t member;
  int16_t num_msgs;
  int16_t num_unread_msgs;
  uint16_t network;
  int16_t marked_msgs;
  uint16_t flags;
  uint8_t mp_no_mail;
  uint32_t last_read;
  uint32_t high_msg;
  uint8_t max_days;
  uint8_t sort_preference;
  uint16_t subnumber;

  BITFIELD_FLAG(bulletins, flags, 0)
  BITFIELD_BITS(read_all, flags, 1, 2)
  BITFIELD_FLAG(all, flags, 3)
  BITFIELD_FLAG(personal, flags, 4)
  BITFIELD_FLAG(delunread, flags, 5)
  BITFIELD_FLAG(fido, flags, 6)
  BITFIELD_FLAG(route, flags, 7)
  BITFIELD_FLAG(auto_ansi, flags, 8)
  BITFIELD_BITS(save, flags, 9, 7)
};

// BBS configuration record: the whole contents of <BBS id>.CFG.
//
// OFFSET SIZE MEANING
//      0   81 BBS_Name
//     81    9 BBS_ID            also the base name of the .CFG file
//     90   46 SysopName
//    136   31 Phone
//    167   61 Where
//    228    2 Door              door kind
//    230    2 Version           reader's
//    232    2 Packet            2 = QWK
//    234    2 Max_Msg_Lines
//    236    2 Max_Msg_Size
//    238    2 Msg_Line_Length
//    240    2 Name_Length
//    242    2 Subj_Length
//    244    2 max_days
//    246    1 Compression_Pgm   archiver code
//    247    4 Rep_Cnt           highest number in "Your replies"
//    251    2 LastImportDate
//    253    2 LastImportTime
//    255    2 LastExportDate
//    257    2 LastExportTime
//    259    2 nMemberConfs
//    261    2 nConfs
//    263   46 UserName
//    309   33 Label             reader's
//    342    2 flags1            see the accessors
//    344    2 flags2            see the accessors
//    346    2 Save3             reserved
//    348    2 TotalMsgCnt       unread in ordinary member conferences
//    350    2 TotalPersCnt      unread in "Personal messages"
//    352    2 tmpLastImportDate reader's
//    354    2 tmpLastImportTime reader's
//    356    2 TotalMrkdCnt      marked messages, kept by the reader
struct BBS_Config {
  char BBS_Name[81];
  char BBS_ID[9];
  char SysopName[46];
  char Phone[31];
  char Where[61];
  uint16_t Door;
  uint16_t Version;
  int16_t Packet;
  int16_t Max_Msg_Lines;
  uint16_t Max_Msg_Size;
  int16_t Msg_Line_Length;
  int16_t Name_Length;
  int16_t Subj_Length;
  int16_t max_days;
  uint8_t Compression_Pgm;
  uint32_t Rep_Cnt;
  uint16_t LastImportDate;
  uint16_t LastImportTime;
  uint16_t LastExportDate;
  uint16_t LastExportTime;
  uint16_t nMemberConfs;
  uint16_t nConfs;
  char UserName[46];
  char Label[33];
  uint16_t flags1;
  uint16_t flags2;
  uint16_t Save3;
  uint16_t TotalMsgCnt;
  uint16_t TotalPersCnt;
  uint16_t tmpLastImportDate;
  uint16_t tmpLastImportTime;
  uint16_t TotalMrkdCnt;

  BITFIELD_FLAG(Tagline, flags1, 0)
  BITFIELD_FLAG(NewNews, flags1, 1)
  BITFIELD_FLAG(NewBulletins, flags1, 2)
  BITFIELD_FLAG(Extend_Chars, flags1, 3)
  BITFIELD_FLAG(Keep_Non_Member, flags1, 4)
  BITFIELD_FLAG(Sysop, flags1, 5)
  BITFIELD_FLAG(NewReps, flags1, 6)
  BITFIELD_FLAG(TaglineFile, flags1, 7)
  BITFIELD_FLAG(AddConf, flags1, 8)
  BITFIELD_FLAG(DelConf, flags1, 9)
  BITFIELD_FLAG(ResetConf, flags1, 10)
  BITFIELD_FLAG(RtnRcpt, flags1, 11)
  BITFIELD_FLAG(Echo, flags1, 12)
  BITFIELD_FLAG(NewFiles, flags1, 13)
  BITFIELD_BITS(NewMail, flags1, 14, 2)
  BITFIELD_FLAG(Route, flags2, 0)
  BITFIELD_FLAG(MixedCase, flags2, 1)
  BITFIELD_FLAG(FidoTag, flags2, 2)
};

#pragma pack(pop)

#define MB_AT(type, field, off) static_assert(offsetof(type, field) == off, #type "." #field)
static_assert(sizeof(t_SK2_Msg) == 16385);
MB_AT(t_SK2_Msg, Conf_nbr, 0);
MB_AT(t_SK2_Msg, Msg_nbr, 2);
MB_AT(t_SK2_Msg, To, 6);
MB_AT(t_SK2_Msg, From, 52);
MB_AT(t_SK2_Msg, Subj, 98);
MB_AT(t_SK2_Msg, flags, 149);
MB_AT(t_SK2_Msg, SK_Conf, 151);
MB_AT(t_SK2_Msg, Text_size, 153);
MB_AT(t_SK2_Msg, Refer_Msg_nbr, 155);
MB_AT(t_SK2_Msg, nlines, 159);
MB_AT(t_SK2_Msg, time, 161);
MB_AT(t_SK2_Msg, date, 163);
MB_AT(t_SK2_Msg, date_rcvd, 165);
MB_AT(t_SK2_Msg, Origin, 167);
MB_AT(t_SK2_Msg, Destination, 188);
MB_AT(t_SK2_Msg, Cost, 209);
MB_AT(t_SK2_Msg, net_bits, 211);
MB_AT(t_SK2_Msg, Orig_Msg_nbr, 212);
MB_AT(t_SK2_Msg, Orig_Refer_Msg_nbr, 216);
MB_AT(t_SK2_Msg, Msg_Type, 220);
MB_AT(t_SK2_Msg, DupNumber, 222);
MB_AT(t_SK2_Msg, Extra, 224);
MB_AT(t_SK2_Msg, BBS, 244);
MB_AT(t_SK2_Msg, Hdr_CRC, 253);
MB_AT(t_SK2_Msg, text, 255);

static_assert(sizeof(t_Conf) == 59);
MB_AT(t_Conf, BBS_ID, 0);
MB_AT(t_Conf, rank, 9);
MB_AT(t_Conf, number, 11);
MB_AT(t_Conf, name, 13);
MB_AT(t_Conf, member, 34);
MB_AT(t_Conf, num_msgs, 36);
MB_AT(t_Conf, num_unread_msgs, 38);
MB_AT(t_Conf, network, 40);
MB_AT(t_Conf, marked_msgs, 42);
MB_AT(t_Conf, flags, 44);
MB_AT(t_Conf, mp_no_mail, 46);
MB_AT(t_Conf, last_read, 47);
MB_AT(t_Conf, high_msg, 51);
MB_AT(t_Conf, max_days, 55);
MB_AT(t_Conf, sort_preference, 56);
MB_AT(t_Conf, subnumber, 57);

static_assert(sizeof(BBS_Config) == 358);
MB_AT(BBS_Config, BBS_Name, 0);
MB_AT(BBS_Config, BBS_ID, 81);
MB_AT(BBS_Config, SysopName, 90);
MB_AT(BBS_Config, Phone, 136);
MB_AT(BBS_Config, Where, 167);
MB_AT(BBS_Config, Door, 228);
MB_AT(BBS_Config, Version, 230);
MB_AT(BBS_Config, Packet, 232);
MB_AT(BBS_Config, Max_Msg_Lines, 234);
MB_AT(BBS_Config, Max_Msg_Size, 236);
MB_AT(BBS_Config, Msg_Line_Length, 238);
MB_AT(BBS_Config, Name_Length, 240);
MB_AT(BBS_Config, Subj_Length, 242);
MB_AT(BBS_Config, max_days, 244);
MB_AT(BBS_Config, Compression_Pgm, 246);
MB_AT(BBS_Config, Rep_Cnt, 247);
MB_AT(BBS_Config, LastImportDate, 251);
MB_AT(BBS_Config, LastImportTime, 253);
MB_AT(BBS_Config, LastExportDate, 255);
MB_AT(BBS_Config, LastExportTime, 257);
MB_AT(BBS_Config, nMemberConfs, 259);
MB_AT(BBS_Config, nConfs, 261);
MB_AT(BBS_Config, UserName, 263);
MB_AT(BBS_Config, Label, 309);
MB_AT(BBS_Config, flags1, 342);
MB_AT(BBS_Config, flags2, 344);
MB_AT(BBS_Config, Save3, 346);
MB_AT(BBS_Config, TotalMsgCnt, 348);
MB_AT(BBS_Config, TotalPersCnt, 350);
MB_AT(BBS_Config, tmpLastImportDate, 352);
MB_AT(BBS_Config, tmpLastImportTime, 354);
MB_AT(BBS_Config, TotalMrkdCnt, 356);
#undef MB_AT
