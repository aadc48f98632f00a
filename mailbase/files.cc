// Definitions of the MAIL and AREAS store files and the key builders.
#include "mailbase/files.h"

#include <cstring>

// Segment modes used by the mail base: 0 bytes as they are, 1 little-endian
// unsigned integer (reversed into big-endian), 2 bytes upper-cased.
//
// MAIL keys (every one: BBS upper-cased, SK_Conf, ..., Msg_nbr, DupNumber)
//   k name      len segments (offset, length, mode)
//   1 Msg_nbr    18 (244,8,2) (151,2,1) (0,2,1)  (2,4,1) (222,2,1)
//   2 To         41 (244,8,2) (151,2,1) (6,25,2) (2,4,1) (222,2,1)
//   3 From       41 (244,8,2) (151,2,1) (52,25,2) (2,4,1) (222,2,1)
//   4 Subject    41 (244,8,2) (151,2,1) (98,25,2) (2,4,1) (222,2,1)
IsamKeySegment msg_segments[4][5] = {
    {{244, 8, 2}, {151, 2, 1}, {0, 2, 1}, {2, 4, 1}, {222, 2, 1}},
    {{244, 8, 2}, {151, 2, 1}, {6, 25, 2}, {2, 4, 1}, {222, 2, 1}},
    {{244, 8, 2}, {151, 2, 1}, {52, 25, 2}, {2, 4, 1}, {222, 2, 1}},
    {{244, 8, 2}, {151, 2, 1}, {98, 25, 2}, {2, 4, 1}, {222, 2, 1}},
};

//   keyLength keyType duplicates nullKeyMode emptyChar segments
IsamIndexDef msg_indices[4] = {
    {18, 0, 0, 0, 0, 5, msg_segments[0], "Msg_nbr"},
    {41, 0, 0, 1, 32, 5, msg_segments[1], "To"},
    {41, 0, 0, 1, 32, 5, msg_segments[2], "From"},
    {41, 0, 0, 1, 32, 5, msg_segments[3], "Subject"},
};

// AREAS keys (BBS_ID as stored).  The two indexes with duplicates carry the
// store's 4-byte record position in their key length.
//   k name    len segments
//   1 Rank     14 (0,8,0) (9,2,1)                + position
//   2 Number   10 (0,8,0) (11,2,1)
//   3 Name     30 (0,8,0) (13,20,0) (11,2,1)
//   4 Member   16 (0,8,0) (34,2,1) (9,2,1)       + position
IsamKeySegment conf_segments[4][3] = {
    {{0, 8, 0}, {9, 2, 1}, {0, 0, 0}},
    {{0, 8, 0}, {11, 2, 1}, {0, 0, 0}},
    {{0, 8, 0}, {13, 20, 0}, {11, 2, 1}},
    {{0, 8, 0}, {34, 2, 1}, {9, 2, 1}},
};

IsamIndexDef conf_indices[4] = {
    {14, 0, 1, 0, 0, 2, conf_segments[0], "Rank"},
    {10, 0, 0, 0, 0, 2, conf_segments[1], "Number"},
    {30, 0, 0, 0, 32, 3, conf_segments[2], "Name"},
    {16, 0, 1, 0, 0, 3, conf_segments[3], "Member"},
};

namespace {
// A pair not yet opened: nothing for a close to do.
IsamFileDef Unopened() {
  IsamFileDef def{};
  def.fileNumber = -1;
  def.assignedFileNumber = -1;
  return def;
}
}  // namespace

IsamFileDef mail = Unopened();
IsamFileDef conferences = Unopened();

void MB_FillMailDef(IsamFileDef* def) {
  *def = IsamFileDef{};
  def->fileName = "MAIL";
  def->fileNumber = -1;
  def->recordLength = kMsgHeaderSize;
  def->dataExtent = 8192;
  def->dataMode = 5;
  def->indexCount = 4;
  def->indexExtent = 4096;
  def->indexMode = 1;
  def->indexes = msg_indices;
  def->assignedFileNumber = -1;
}

void MB_FillConfDef(IsamFileDef* def) {
  *def = IsamFileDef{};
  def->fileName = "AREAS";
  def->fileNumber = -1;
  def->recordLength = sizeof(t_Conf);
  def->dataExtent = 8192;
  def->dataMode = 1;
  def->indexCount = 4;
  def->indexExtent = 4096;
  def->indexMode = 1;
  def->indexes = conf_indices;
  def->assignedFileNumber = -1;
}

int SK2_BuildKey(const t_SK2_Msg* msg, int k, uint8_t* key) {
  if (k < 1 || k > 4 || mail.assignedFileNumber < 0) return -1;
  // The store forms keys from a record image; only the header takes part.
  uint8_t header[kMsgHeaderSize];
  std::memcpy(header, msg, kMsgHeaderSize);
  return frmkey(mail.assignedFileNumber + k, header, key, 0) > 0 ? 0 : -1;
}

int SK2_BuildConfKey(const t_Conf* conf, int fileNumber, int k, uint8_t* key) {
  if (k < 1 || k > 4 || fileNumber < 0) return -1;
  t_Conf image;
  std::memcpy(&image, conf, sizeof image);
  return frmkey(fileNumber + k, &image, key, 0) > 0 ? 0 : -1;
}
