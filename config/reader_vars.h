// The reader configuration record Reader_Vars: the whole of CONFIG.SK2 as it
// lies on disk (10,024 bytes, byte-packed, little-endian), shared with the
// interactive reader and the configuration program.  Every field sits at its
// fixed offset (checked below); fields these tools do not use are carried
// through a read and a write unchanged.  Texts are zero-terminated inside
// their fields (code page 437); read them with config::text() so that a field
// without its terminator never runs into the next one.
//
// Bit fields live in the raw bytes Switches1..Switches8 and are read and set
// through accessors named as the fields: Var.LogFile(), Var.set_LogFile(true).
//
//   OFFSET  SIZE  FIELD                 MEANING
//   0       2     Version               format version, always 200
//   2       36    UserName              the user's name
//   38      33    Arc / UnArc ...       archiver commands, 33 bytes each:
//                                       Arc 38, UnArc 71, Dwc 104, UnDwc 137,
//                                       Lzh 170, UnLzh 203, Zip 236,
//                                       UnZip 269, Zoo 302, UnZoo 335
//   368     2     Arc_Pgm
//   370     33    Arj, 403 UnArj
//   436     33    Download_Directory    where mail packets arrive
//   469     33    Upload_Directory      where reply packets are built
//   502     33    Work_Directory        scratch directory, emptied by both tools
//   535     33    Font_Directory
//   568     33    Temp_Directory        swap directory of the child launcher
//   601     9     ID                    identifier of the BBS last opened
//   610     33    SK_Directory          home directory, with trailing '/'
//   643     80    Directory             directory to return to after a child
//   723     33    RoboComm_Directory
//   756     33    OldMail_Directory     where old packets are kept
//   789     20    Mail_Packet           packet-type table: type per entry
//   809     80    Mail_Wild             20 x 4: extension pattern
//   889     280   Mail_Export           20 x 14: export program
//   1169    280   Mail_Import           20 x 14: import program
//   1449    1     SortMethod
//   1450    1     DisposeMail           what the import does with a packet
//   1451    2     MaxBBSes              largest number of BBSes in the list
//   1453    8     nMemberConfs, MaxMemberConfs, nConfs, MaxConfs (u16 each)
//   1461    13    Mask
//   1474    1     Num_Files
//   1475    2     Num_Marked
//   1477    1     Background_Char
//   1478    4     Background_Color, InputFieldColor
//   1482    238   srows scols erows ecols texts titles borders: window table,
//                 17 x s16 each (texts/titles/borders 0 is read as 15)
//   1720    18    Menu_color .. Graph_grid (9 x s16)
//   1738    8     Graph_bars            4 x s16
//   1746    48    Viewer_colors         24 x s16; entry 22 is the status line
//   1794    54    Labels                18 x t_pos
//   1848    1     Separator
//   1849    6     (unnamed)             kept for the interactive reader
//   1855    13    ReplyFilename, 1868 ReplySub (2), 1870 MessageFilename (13),
//                 1883 MessageSub (2)
//   1885    1     NumEditors, 1886 WhichEditor
//   1887    65    EditorTitle           5 x 13
//   1952    365   Editor                5 x 73
//   2317    73    Signature
//   2390    4752  HotKeys               72 x HotKey
//   7142    2440  Taglines              40 x 61
//   9582    4     NumTagLines, CurrentTagLine
//   9586    2     MajorChar, MinorChar
//   9588    2     reserved1
//   9590    2     time_sep              time separator character
//   9592    2     date_sep              date separator character
//   9594    18    Font1, Font2 (9 each)
//   9612    4     DisplayLines, Mouse_Speed
//   9616    2     Alarm_Hour, Alarm_Minute
//   9618    81    Alarm_Text
//   9699    2     StatusDelay           ticks a paused status line stays up
//   9701    20    Sounds                tone effect per sound event
//   9721    180   SNDs                  20 x 9: digitised sound file names
//   9901    1     date_fmt              date style
//   9902    1     reserved2
//   9903    2     Packet_Type
//   9905    2     max_days              default message age limit
//   9907    2     Quote
//   9909    2     PrefixChar
//   9911    32    Colors                16 x palette_elem
//   9943    5     Switches1..5          bit fields, see the accessors
//   9948    2     VideoTimeout
//   9950    2     KbaseBuffers          store node buffers (0 is read as 12)
//   9952    1     Switches6
//   9953    9     TaglineFile
//   9962    2     TaglineConf
//   9964    2     Switches7, Switches8
//   9966    33    Sound_Directory
//   9999    2     DateLastUsed
//   10001   20    Reserved
//   10021   1     HintLine
//   10022   2     CRC                   CRC-16 of bytes 0..10021
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/bitfield.h"

// Screen position of one label.
struct __attribute__((packed)) t_pos {
  int8_t row;
  int8_t col;
  int8_t field;
};
static_assert(sizeof(t_pos) == 3);

// One hot-key entry.
struct __attribute__((packed)) HotKey {
  char label[31];    // menu text
  char command[33];  // command run by the key
  char clr[2];       // "Y": clear the screen first
};
static_assert(sizeof(HotKey) == 66);

// One palette register: bg bits 0-2, fg bits 3-5, dm bits 6-7 of the low byte.
struct __attribute__((packed)) palette_elem {
  uint16_t attr;
  BITFIELD_BITS(bg, attr, 0, 3)
  BITFIELD_BITS(fg, attr, 3, 3)
  BITFIELD_BITS(dm, attr, 6, 2)
};
static_assert(sizeof(palette_elem) == 2);

inline constexpr size_t kReaderVarsSize = 10024;
inline constexpr int16_t kReaderVarsVersion = 200;  // on-disk value, never changes
inline constexpr size_t kReaderVarsCrcSpan = 10022;  // bytes 0..10021 are covered by CRC

struct __attribute__((packed)) Reader_Vars {
  int16_t Version;
  char UserName[36];
  char Arc[33];
  char UnArc[33];
  char Dwc[33];
  char UnDwc[33];
  char Lzh[33];
  char UnLzh[33];
  char Zip[33];
  char UnZip[33];
  char Zoo[33];
  char UnZoo[33];
  int16_t Arc_Pgm;
  char Arj[33];
  char UnArj[33];
  char Download_Directory[33];
  char Upload_Directory[33];
  char Work_Directory[33];
  char Font_Directory[33];
  char Temp_Directory[33];
  char ID[9];
  char SK_Directory[33];
  char Directory[80];
  char RoboComm_Directory[33];
  char OldMail_Directory[33];
  uint8_t Mail_Packet[20];
  char Mail_Wild[20][4];
  char Mail_Export[20][14];
  char Mail_Import[20][14];
  uint8_t SortMethod;
  uint8_t DisposeMail;
  int16_t MaxBBSes;
  uint16_t nMemberConfs;
  uint16_t MaxMemberConfs;
  uint16_t nConfs;
  uint16_t MaxConfs;
  char Mask[13];
  uint8_t Num_Files;
  int16_t Num_Marked;
  uint8_t Background_Char;
  int16_t Background_Color;
  int16_t InputFieldColor;
  int16_t srows[17];
  int16_t scols[17];
  int16_t erows[17];
  int16_t ecols[17];
  int16_t texts[17];
  int16_t titles[17];
  int16_t borders[17];
  int16_t Menu_color;
  int16_t Menu_select;
  int16_t Menu_noselect;
  int16_t Menu_border;
  int16_t Menu_cursor;
  int16_t File_cursor;
  int16_t Help_CrossRef_text;
  int16_t Help_CrossRef_cursor;
  int16_t Graph_grid;
  int16_t Graph_bars[4];
  int16_t Viewer_colors[24];
  t_pos Labels[18];
  uint8_t Separator;
  uint8_t Unnamed1849[6];  // kept for the interactive reader
  char ReplyFilename[13];
  char ReplySub[2];
  char MessageFilename[13];
  char MessageSub[2];
  uint8_t NumEditors;
  uint8_t WhichEditor;
  char EditorTitle[5][13];
  char Editor[5][73];
  char Signature[73];
  HotKey HotKeys[72];
  char Taglines[40][61];
  int16_t NumTagLines;
  int16_t CurrentTagLine;
  uint8_t MajorChar;
  uint8_t MinorChar;
  uint8_t reserved1[2];
  char time_sep[2];
  char date_sep[2];
  char Font1[9];
  char Font2[9];
  int16_t DisplayLines;
  int16_t Mouse_Speed;
  uint8_t Alarm_Hour;
  uint8_t Alarm_Minute;
  char Alarm_Text[81];
  int16_t StatusDelay;
  uint8_t Sounds[20];
  char SNDs[20][9];
  uint8_t date_fmt;
  uint8_t reserved2;
  uint16_t Packet_Type;
  int16_t max_days;
  int16_t Quote;
  char PrefixChar[2];
  palette_elem Colors[16];
  uint8_t Switches1;  // 9943
  uint8_t Switches2;  // 9944
  uint8_t Switches3;  // 9945
  uint8_t Switches4;  // 9946
  uint8_t Switches5;  // 9947
  uint16_t VideoTimeout;
  uint16_t KbaseBuffers;
  uint8_t Switches6;  // 9952
  char TaglineFile[9];
  uint16_t TaglineConf;
  uint8_t Switches7;  // 9964
  uint8_t Switches8;  // 9965
  char Sound_Directory[33];
  uint16_t DateLastUsed;
  uint8_t Reserved[20];
  uint8_t HintLine;
  uint16_t CRC;

  // Byte 9943.
  BITFIELD_FLAG(Before, Switches1, 0)
  BITFIELD_FLAG(After, Switches1, 1)
  BITFIELD_BITS(MouseLevel, Switches1, 2, 2)
  BITFIELD_FLAG(AutoImport, Switches1, 4)
  BITFIELD_FLAG(AutoExport, Switches1, 5)
  BITFIELD_FLAG(Direction, Switches1, 6)
  BITFIELD_FLAG(ReRead, Switches1, 7)
  // Byte 9944.
  BITFIELD_FLAG(AutoIncrement, Switches2, 0)
  BITFIELD_FLAG(FilesData, Switches2, 1)
  BITFIELD_FLAG(WriteHeader, Switches2, 2)
  BITFIELD_FLAG(EraseWorkDir, Switches2, 3)
  BITFIELD_BITS(Overlay, Switches2, 4, 2)
  BITFIELD_FLAG(ConvertANSI, Switches2, 6)
  BITFIELD_FLAG(UseHelp, Switches2, 7)
  // Byte 9945.
  BITFIELD_FLAG(EnableSound, Switches3, 0)
  BITFIELD_FLAG(KeyBuffer, Switches3, 1)
  BITFIELD_FLAG(StatusLine, Switches3, 2)
  BITFIELD_FLAG(LogFile, Switches3, 3)
  BITFIELD_FLAG(LeftMouse, Switches3, 4)
  BITFIELD_FLAG(UsePalette, Switches3, 5)
  BITFIELD_FLAG(ExtendKybd, Switches3, 6)
  BITFIELD_FLAG(UseWelcome, Switches3, 7)
  // Byte 9946.
  BITFIELD_FLAG(CGASnow, Switches4, 0)
  BITFIELD_FLAG(UseFonts, Switches4, 1)
  BITFIELD_FLAG(BIOSVideo, Switches4, 2)
  BITFIELD_FLAG(ResetVideo, Switches4, 3)
  BITFIELD_FLAG(HighInt, Switches4, 4)
  BITFIELD_FLAG(MapMono, Switches4, 5)
  BITFIELD_FLAG(PreThread, Switches4, 6)
  BITFIELD_FLAG(NewReplies, Switches4, 7)
  // Byte 9947 (bit 0 has no name and is kept as found).
  BITFIELD_FLAG(Switch, Switches5, 1)
  BITFIELD_FLAG(AlarmOn, Switches5, 2)
  BITFIELD_FLAG(Sysop, Switches5, 3)
  BITFIELD_FLAG(AutoJoin, Switches5, 4)
  BITFIELD_FLAG(FormFeed, Switches5, 5)
  BITFIELD_BITS(ReadMethod, Switches5, 6, 2)
  // Byte 9952.
  BITFIELD_FLAG(AllMail, Switches6, 0)
  BITFIELD_FLAG(YourMail, Switches6, 1)
  BITFIELD_FLAG(KeyboardLoop, Switches6, 2)
  BITFIELD_FLAG(TaglinesOn, Switches6, 3)
  BITFIELD_BITS(TaglineLevel, Switches6, 4, 2)
  BITFIELD_FLAG(TaglineChange, Switches6, 6)
  BITFIELD_FLAG(DigiDriver, Switches6, 7)
  // Byte 9964.
  BITFIELD_FLAG(DelUnread, Switches7, 0)
  BITFIELD_FLAG(FaxInstalled, Switches7, 1)
  BITFIELD_FLAG(SpellCheck, Switches7, 2)
  BITFIELD_FLAG(HotKeysOn, Switches7, 3)
  BITFIELD_FLAG(HintLineOn, Switches7, 4)
  BITFIELD_FLAG(ScreenBlank, Switches7, 5)
  BITFIELD_FLAG(BlankerActive, Switches7, 6)
  BITFIELD_FLAG(KeepNoise, Switches7, 7)
  // Byte 9965.
  BITFIELD_FLAG(DoubleRead, Switches8, 0)
  BITFIELD_FLAG(CommInstalled, Switches8, 1)
  BITFIELD_BITS(Save2, Switches8, 2, 6)
};

static_assert(sizeof(Reader_Vars) == kReaderVarsSize);
#define READER_VARS_AT(field, off) static_assert(offsetof(Reader_Vars, field) == (off), #field)
READER_VARS_AT(Version, 0);
READER_VARS_AT(UserName, 2);
READER_VARS_AT(Arc, 38);
READER_VARS_AT(UnArc, 71);
READER_VARS_AT(Dwc, 104);
READER_VARS_AT(UnDwc, 137);
READER_VARS_AT(Lzh, 170);
READER_VARS_AT(UnLzh, 203);
READER_VARS_AT(Zip, 236);
READER_VARS_AT(UnZip, 269);
READER_VARS_AT(Zoo, 302);
READER_VARS_AT(UnZoo, 335);
READER_VARS_AT(Arc_Pgm, 368);
READER_VARS_AT(Arj, 370);
READER_VARS_AT(UnArj, 403);
READER_VARS_AT(Download_Directory, 436);
READER_VARS_AT(Upload_Directory, 469);
READER_VARS_AT(Work_Directory, 502);
READER_VARS_AT(Font_Directory, 535);
READER_VARS_AT(Temp_Directory, 568);
READER_VARS_AT(ID, 601);
READER_VARS_AT(SK_Directory, 610);
READER_VARS_AT(Directory, 643);
READER_VARS_AT(RoboComm_Directory, 723);
READER_VARS_AT(OldMail_Directory, 756);
READER_VARS_AT(Mail_Packet, 789);
READER_VARS_AT(Mail_Wild, 809);
READER_VARS_AT(Mail_Export, 889);
READER_VARS_AT(Mail_Import, 1169);
READER_VARS_AT(SortMethod, 1449);
READER_VARS_AT(DisposeMail, 1450);
READER_VARS_AT(MaxBBSes, 1451);
READER_VARS_AT(nMemberConfs, 1453);
READER_VARS_AT(MaxMemberConfs, 1455);
READER_VARS_AT(nConfs, 1457);
READER_VARS_AT(MaxConfs, 1459);
READER_VARS_AT(Mask, 1461);
READER_VARS_AT(Num_Files, 1474);
READER_VARS_AT(Num_Marked, 1475);
READER_VARS_AT(Background_Char, 1477);
READER_VARS_AT(Background_Color, 1478);
READER_VARS_AT(InputFieldColor, 1480);
READER_VARS_AT(srows, 1482);
READER_VARS_AT(scols, 1516);
READER_VARS_AT(erows, 1550);
READER_VARS_AT(ecols, 1584);
READER_VARS_AT(texts, 1618);
READER_VARS_AT(titles, 1652);
READER_VARS_AT(borders, 1686);
READER_VARS_AT(Menu_color, 1720);
READER_VARS_AT(Menu_select, 1722);
READER_VARS_AT(Menu_noselect, 1724);
READER_VARS_AT(Menu_border, 1726);
READER_VARS_AT(Menu_cursor, 1728);
READER_VARS_AT(File_cursor, 1730);
READER_VARS_AT(Help_CrossRef_text, 1732);
READER_VARS_AT(Help_CrossRef_cursor, 1734);
READER_VARS_AT(Graph_grid, 1736);
READER_VARS_AT(Graph_bars, 1738);
READER_VARS_AT(Viewer_colors, 1746);
READER_VARS_AT(Labels, 1794);
READER_VARS_AT(Separator, 1848);
READER_VARS_AT(Unnamed1849, 1849);
READER_VARS_AT(ReplyFilename, 1855);
READER_VARS_AT(ReplySub, 1868);
READER_VARS_AT(MessageFilename, 1870);
READER_VARS_AT(MessageSub, 1883);
READER_VARS_AT(NumEditors, 1885);
READER_VARS_AT(WhichEditor, 1886);
READER_VARS_AT(EditorTitle, 1887);
READER_VARS_AT(Editor, 1952);
READER_VARS_AT(Signature, 2317);
READER_VARS_AT(HotKeys, 2390);
READER_VARS_AT(Taglines, 7142);
READER_VARS_AT(NumTagLines, 9582);
READER_VARS_AT(CurrentTagLine, 9584);
READER_VARS_AT(MajorChar, 9586);
READER_VARS_AT(MinorChar, 9587);
READER_VARS_AT(reserved1, 9588);
READER_VARS_AT(time_sep, 9590);
READER_VARS_AT(date_sep, 9592);
READER_VARS_AT(Font1, 9594);
READER_VARS_AT(Font2, 9603);
READER_VARS_AT(DisplayLines, 9612);
READER_VARS_AT(Mouse_Speed, 9614);
READER_VARS_AT(Alarm_Hour, 9616);
READER_VARS_AT(Alarm_Minute, 9617);
READER_VARS_AT(Alarm_Text, 9618);
READER_VARS_AT(StatusDelay, 9699);
READER_VARS_AT(Sounds, 9701);
READER_VARS_AT(SNDs, 9721);
READER_VARS_AT(date_fmt, 9901);
READER_VARS_AT(reserved2, 9902);
READER_VARS_AT(Packet_Type, 9903);
READER_VARS_AT(max_days, 9905);
READER_VARS_AT(Quote, 9907);
READER_VARS_AT(PrefixChar, 9909);
READER_VARS_AT(Colors, 9911);
READER_VARS_AT(Switches1, 9943);
READER_VARS_AT(Switches2, 9944);
READER_VARS_AT(Switches3, 9945);
READER_VARS_AT(Switches4, 9946);
READER_VARS_AT(Switches5, 9947);
READER_VARS_AT(VideoTimeout, 9948);
READER_VARS_AT(KbaseBuffers, 9950);
READER_VARS_AT(Switches6, 9952);
READER_VARS_AT(TaglineFile, 9953);
READER_VARS_AT(TaglineConf, 9962);
READER_VARS_AT(Switches7, 9964);
READER_VARS_AT(Switches8, 9965);
READER_VARS_AT(Sound_Directory, 9966);
READER_VARS_AT(DateLastUsed, 9999);
READER_VARS_AT(Reserved, 10001);
READER_VARS_AT(HintLine, 10021);
READER_VARS_AT(CRC, 10022);
#undef READER_VARS_AT

// The one configuration record of the run.
extern Reader_Vars Var;

namespace config {

// The text of a zero-terminated field, never reading past the field.
template <size_t N>
std::string text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Stores s into a text field with its terminator.  Refuses (false, field
// untouched) a text that does not fit: names are never cut silently.
template <size_t N>
bool set_text(char (&field)[N], const std::string& s) {
  if (s.size() >= N) return false;
  std::memset(field, 0, N);
  std::memcpy(field, s.data(), s.size());
  return true;
}

}  // namespace config
