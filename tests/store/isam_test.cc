// The ISAM layer: file numbering, key forming, add/rewrite/delete keeping
// every index in step with undo, keyed and physical retrieval around the
// current record, and the lock bookkeeping.
#include <set>

#include "fixture.h"

namespace {

// Message-file shape: 255-byte fixed part, four indexes.
const IsamKeySegment kMsgNbr[] = {{244, 8, 2}, {151, 2, 1}, {0, 2, 1}, {2, 4, 1}, {222, 2, 1}};
// A segment is offset, length and mode. The text indexes put 25 bytes of text between the
// conference and message numbers: 8 + 2 + 25 + 4 + 2 = 41, the key length declared below. Mode 1
// reverses a little-endian number so that bytewise order is numeric order, and mode 2 folds lower
// case to upper.
const IsamKeySegment kMsgTo[] = {{244, 8, 2}, {151, 2, 1}, {6, 25, 2}, {2, 4, 1}, {222, 2, 1}};
const IsamKeySegment kMsgFrom[] = {{244, 8, 2}, {151, 2, 1}, {52, 25, 2}, {2, 4, 1}, {222, 2, 1}};
const IsamKeySegment kMsgSubj[] = {{244, 8, 2}, {151, 2, 1}, {98, 25, 2}, {2, 4, 1}, {222, 2, 1}};
// The first number is the key length and must equal the sum of the segments, here 8 + 2 + 2 + 4 +
// 2 = 18 for the message number. The pair 1, 32 leaves a key made up of blanks out of the index.
const IsamIndexDef kMsgIndexes[] = {
    {18, 0, 0, 0, 0, 5, kMsgNbr, "Msg_nbr"},
    {41, 0, 0, 1, 32, 5, kMsgTo, "To"},
    {41, 0, 0, 1, 32, 5, kMsgFrom, "From"},
    {41, 0, 0, 1, 32, 5, kMsgSubj, "Subject"},
};

// Conference-file shape: 59-byte fixed records, unique and duplicate indexes.
const IsamKeySegment kRank[] = {{0, 8, 0}, {9, 2, 1}};
const IsamKeySegment kNumber[] = {{0, 8, 0}, {11, 2, 1}};
const IsamKeySegment kName[] = {{0, 8, 0}, {13, 20, 0}, {11, 2, 1}};
const IsamKeySegment kMember[] = {{0, 8, 0}, {34, 2, 1}, {9, 2, 1}};
// A 1 in the third place allows duplicates and adds four bytes to the key for the record position,
// which keeps equal keys distinct. Rank is therefore 8 + 2 + 4 = 14 and Member 8 + 2 + 2 + 4 = 16,
// while the unique Number is just 8 + 2 = 10.
const IsamIndexDef kConfIndexes[] = {
    {14, 0, 1, 0, 0, 2, kRank, "Rank"},
    {10, 0, 0, 0, 0, 2, kNumber, "Number"},
    {30, 0, 0, 0, 32, 3, kName, "Name"},
    {16, 0, 1, 0, 0, 3, kMember, "Member"},
};

class IsamTest : public StoreTest {
 protected:
  // The definitions below keep pointers into these strings, so the strings must live as long as
  // the definitions and must not be changed after SetUp.
  std::string mailName, confName;
  IsamFileDef mail{}, conf{};

  void SetUp() override {
    StoreTest::SetUp();
    mailName = path("MAIL");
    confName = path("AREAS");
    // With -1 for the file number the store picks a free range itself and reports it in
    // assignedFileNumber. Mode bit 4, set here and not in conf, makes the records variable in
    // length, with 255 as the fixed part.
    mail = {mailName.c_str(), -1, 255, 8192, 5, 4, 4096, 1, kMsgIndexes, nullptr, nullptr, -1};
    conf = {confName.c_str(), -1, 59, 8192, 1, 4, 4096, 1, kConfIndexes, nullptr, nullptr, -1};
  }

  // Builds a record that depends only on its arguments, so a test can rebuild it later and compare
  // whole images. The recipient is padded with blanks to 25 bytes and must not be longer. Total
  // size is 255 + textLen.
  static std::vector<uint8_t> message(uint32_t number, const char* to, size_t textLen = 100) {
    std::vector<uint8_t> m(255 + textLen, 0);
    util::put16(m.data(), 1);          // Conf_nbr
    util::put32(m.data() + 2, number);  // Msg_nbr
    std::memset(m.data() + 6, ' ', 25);
    std::memcpy(m.data() + 6, to, std::strlen(to));
    std::memcpy(m.data() + 52, "Sender", 6);
    std::memcpy(m.data() + 98, "Subject", 7);
    std::memcpy(m.data() + 244, "bbs1", 4);
    for (size_t i = 255; i < m.size(); ++i) m[i] = static_cast<uint8_t>('a' + i % 26);
    return m;
  }
  // The name is padded with blanks to 20 bytes and must fit in them. The member field at offset 34
  // stays zero, so in the Member index these records differ only by rank and record position.
  static std::vector<uint8_t> conference(uint16_t rank, uint16_t number, const char* name) {
    std::vector<uint8_t> c(59, 0);
    std::memcpy(c.data(), "BBSID", 5);
    util::put16(c.data() + 9, rank);
    util::put16(c.data() + 11, number);
    std::memset(c.data() + 13, ' ', 20);
    std::memcpy(c.data() + 13, name, std::strlen(name));
    return c;
  }
  // Needs the mail file open, because frmkey looks up the segments by index number. Recipient and
  // text do not matter, as the first index takes nothing from them.
  std::vector<uint8_t> msg_key(uint32_t number) {
    std::vector<uint8_t> m = message(number, "x"), k(18);
    EXPECT_EQ(frmkey(mail.assignedFileNumber + 1, m.data(), k.data(), 0), 18);
    return k;
  }
  // Walks the whole index in key order until a position of 0 marks the end. The 80-byte buffer has
  // room for the longest key used here, 41 bytes.
  int count_keys(int keyno) {
    std::vector<uint8_t> out(80);
    int n = 0;
    for (uint32_t p = FRSKEY(keyno, out.data()); p; p = NXTKEY(keyno, out.data())) ++n;
    return n;
  }
};

TEST_F(IsamTest, FileNumbering) {
  ASSERT_EQ(CREIFIL(&mail), 0);
  // A file set takes consecutive numbers, the data file first and then its indexes: mail holds 0
  // to 4, so conf starts at 5. Closing mail frees the gap and reopening it fills the same gap
  // again.
  EXPECT_EQ(mail.assignedFileNumber, 0);
  EXPECT_EQ(control(1).type(), kb::kTypeIndex);
  // The four indexes share one index file as members 0 to 3, so number 4 is member 3.
  EXPECT_EQ(control(4).memberNo(), 3u);
  ASSERT_EQ(CREIFIL(&conf), 0);
  EXPECT_EQ(conf.assignedFileNumber, 5);
  ASSERT_EQ(CLIFIL(&mail), 0);
  EXPECT_EQ(mail.assignedFileNumber, -1);
  ASSERT_EQ(OPNIFIL(&mail), 0);
  EXPECT_EQ(mail.assignedFileNumber, 0);
  IsamFileDef again = conf;
  // Five numbers from 3 would be 3 to 7, which collides with both open sets.
  again.fileNumber = 3;  // overlaps the open files
  EXPECT_EQ(CREIFIL(&again), 46);
}

TEST_F(IsamTest, DefinitionErrors) {
  IsamFileDef d = conf;
  d.indexCount = 13;
  EXPECT_EQ(CREIFIL(&d), 107);
  IsamKeySegment eight[8] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0}, {7, 1, 0}};
  IsamIndexDef tooMany[] = {{8, 0, 0, 0, 0, 8, eight, "x"}};
  d = conf;
  d.indexCount = 1;
  d.indexes = tooMany;
  EXPECT_EQ(CREIFIL(&d), 109);
  // A definition is checked before anything is created, so a refused one leaves no files behind.
  EXPECT_FALSE(std::filesystem::exists(confName + ".dat"));
  EXPECT_FALSE(std::filesystem::exists(confName + ".idx"));
  // The segments add up to 8 + 2 = 10 and the index allows no duplicates, so a declared length of
  // 12 does not fit.
  IsamIndexDef badSum[] = {{12, 0, 0, 0, 0, 2, kNumber, "x"}};
  d.indexes = badSum;
  EXPECT_EQ(CREIFIL(&d), 115);
  EXPECT_EQ(isam_fil, 1);
  // Bytes 55 to 62 run past the end of a 59-byte record.
  const IsamKeySegment outside[] = {{55, 8, 0}};
  IsamIndexDef past[] = {{8, 0, 0, 0, 0, 1, outside, "x"}};
  d.indexes = past;
  EXPECT_EQ(CREIFIL(&d), 115);
  EXPECT_EQ(d.assignedFileNumber, -1);
}

TEST_F(IsamTest, IndexCountMustMatchAtOpen) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  ASSERT_EQ(CLIFIL(&conf), 0);
  IsamFileDef d = conf;
  // The file was created with four indexes. Opening it with three would let adds and deletes
  // bypass the fourth, so the count must agree exactly.
  d.indexCount = 3;
  EXPECT_EQ(OPNIFIL(&d), 124);
  EXPECT_EQ(isam_fil, 0);
  EXPECT_EQ(d.assignedFileNumber, -1);
  // The failed open had already taken slots, and these must be released for the correct definition
  // to open below.
  EXPECT_EQ(control(0).state, kb::SlotState::Free);
  EXPECT_EQ(control(1).state, kb::SlotState::Free);
  ASSERT_EQ(OPNIFIL(&conf), 0);
}

TEST_F(IsamTest, DuplicateUniqueKeyUndoesTheAdd) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  int s = conf.assignedFileNumber;
  auto a = conference(1, 7, "General");
  ASSERT_EQ(ADDREC(s, a.data()), 0);
  // The rank key of b goes into index 1 before the number clashes in index 2, so the add has to
  // take that key out again and free the data record.
  auto b = conference(2, 7, "Other");  // same number: index 2 is unique
  EXPECT_EQ(ADDREC(s, b.data()), 2);
  EXPECT_EQ(isam_fil, s + 2);
  // The second record of the file starts at 177 + 59 = 236. After the undo it is the head of the
  // delete chain, and the active count is back at 1.
  uint32_t slotB = 177 + 59;
  EXPECT_EQ(control(s).g32(kb::H_FREE), slotB);
  EXPECT_EQ(control(s).g32(kb::H_ACTIVE), 1u);
  EXPECT_EQ(count_keys(s + 1), 1);
  EXPECT_EQ(count_keys(s + 2), 1);
  ASSERT_EQ(CLIFIL(&conf), 0);
  expect_sound(confName);
}

TEST_F(IsamTest, NullKeysHaveNoEntry) {
  const IsamKeySegment number[] = {{0, 2, 1}};
  const IsamKeySegment name[] = {{2, 20, 0}};
  const IsamIndexDef ix[] = {{2, 0, 0, 0, 0, 1, number, "number"}, {20, 0, 0, 1, 32, 1, name, "name"}};
  std::string base = path("N");
  IsamFileDef d{base.c_str(), -1, 30, 0, 0, 2, 0, 0, ix, nullptr, nullptr, -1};
  ASSERT_EQ(CREIFIL(&d), 0);
  int s = d.assignedFileNumber;
  // Both records start out blank. Only a gets a name, so b forms an all-blank key in the second
  // index and has no entry there.
  std::vector<uint8_t> a(30, ' '), b(30, ' ');
  util::put16(a.data(), 1);
  std::memcpy(a.data() + 2, "Alice", 5);
  util::put16(b.data(), 2);
  ASSERT_EQ(ADDREC(s, a.data()), 0);
  ASSERT_EQ(ADDREC(s, b.data()), 0);
  EXPECT_EQ(count_keys(s + 1), 2);
  EXPECT_EQ(count_keys(s + 2), 1);
  // The number segment has mode 1, so the key for 2 is written high byte first.
  std::vector<uint8_t> buf(30), k = {0, 2};
  ASSERT_EQ(EQLREC(s + 1, k.data(), buf.data()), 0);
  // The current record has no key in this index, so there is no place to continue from. A plain
  // search upwards from blanks would wrongly arrive at Alice.
  EXPECT_EQ(NXTREC(s + 2, buf.data()), 101);
  EXPECT_EQ(isam_fil, s + 2);
  // Deleting and rewriting skip the missing key as well.
  std::memcpy(b.data() + 2, "Zed", 3);
  ASSERT_EQ(EQLREC(s + 1, k.data(), buf.data()), 0);
  // The old name key was missing and the new one is not, so the rewrite adds an entry without
  // looking for one to remove.
  ASSERT_EQ(RWTREC(s, b.data()), 0);
  EXPECT_EQ(count_keys(s + 2), 2);
  ASSERT_EQ(DELREC(s), 0);
  EXPECT_EQ(count_keys(s + 2), 1);
  ASSERT_EQ(CLIFIL(&d), 0);
  expect_sound(base);
}

TEST_F(IsamTest, RetrievalAroundTheCurrentRecord) {
  ASSERT_EQ(CREIFIL(&mail), 0);
  int s = mail.assignedFileNumber;
  for (uint32_t n = 1; n <= 5; ++n) {
    // Text lengths run from 50 to 250, so the records are 305 to 505 bytes long and their blocks
    // differ in size.
    auto m = message(n * 10, "Bob", 50 * n);
    ASSERT_EQ(ADDVREC(s, m.data(), static_cast<unsigned>(m.size())), 0);
  }
  std::vector<uint8_t> buf(400), other(255);
  // A failed lookup reports 101 and leaves the current record alone, which the next read by RRDREC
  // proves.
  EXPECT_EQ(EQLREC(s + 1, msg_key(25).data(), other.data()), 101);
  EXPECT_EQ(isam_fil, s + 1);
  // The current record is still the last one added.
  ASSERT_EQ(RRDREC(s, buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 50u);
  // Key 25 lies between 20 and 30, so the search upwards lands on 30 and the one downwards on 20.
  ASSERT_EQ(GTEREC(s + 1, msg_key(25).data(), buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 30u);
  EXPECT_EQ(isam_fil, 0);
  ASSERT_EQ(LTEREC(s + 1, msg_key(25).data(), buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 20u);
  ASSERT_EQ(NXTREC(s + 1, buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 30u);
  // Delete it: the next record is found from the deleted one's key.
  ASSERT_EQ(DELVREC(s), 0);
  ASSERT_EQ(NXTREC(s + 1, buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 40u);
  ASSERT_EQ(PRVREC(s + 1, buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 20u);
  // Keyed retrieval fills in just the 255-byte fixed part. The full length has to be asked for,
  // here 255 + 2 * 50, and REDVREC then fetches the whole record.
  EXPECT_EQ(GETVLEN(s), 255u + 100);
  std::vector<uint8_t> whole(400);
  ASSERT_EQ(REDVREC(s, whole.data(), 400), 0);
  EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + 355), message(20, "Bob", 100));
  // A buffer smaller than the record is refused instead of getting a cut-off copy.
  EXPECT_EQ(REDVREC(s, whole.data(), 100), 153);
  ASSERT_EQ(FRSREC(s + 1, buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 10u);
  EXPECT_EQ(PRVREC(s + 1, buf.data()), 101);
  ASSERT_EQ(LSTREC(s + 1, buf.data()), 0);
  EXPECT_EQ(util::get32(buf.data() + 2), 50u);
  EXPECT_EQ(NXTREC(s + 1, buf.data()), 101);
  // Physical order over the data file skips the freed block.
  std::vector<uint32_t> seen;
  for (int r = FRSREC(s, buf.data()); r == 0; r = NXTREC(s, buf.data())) seen.push_back(util::get32(buf.data() + 2));
  // The loop stops on any error, so this makes sure it was the end of the file that stopped it.
  EXPECT_EQ(isam_err, 101);
  EXPECT_EQ(seen, (std::vector<uint32_t>{10, 20, 40, 50}));
  // A data file of variable-length records can be walked forwards only, so both the last record
  // and the previous one are refused.
  EXPECT_EQ(LSTREC(s, buf.data()), 48);
  EXPECT_EQ(PRVREC(s, buf.data()), 48);
  ASSERT_EQ(CLIFIL(&mail), 0);
  expect_sound(mailName);
}

TEST_F(IsamTest, PhysicalOrderOfFixedRecords) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  int s = conf.assignedFileNumber;
  std::vector<uint8_t> buf(59);
  EXPECT_EQ(FRSREC(s, buf.data()), 101);
  EXPECT_EQ(LSTREC(s, buf.data()), 101);
  // Error 100 means that there is no current record to move from, unlike 101, which means that
  // nothing was found.
  EXPECT_EQ(NXTREC(s, buf.data()), 100);
  for (uint16_t n = 1; n <= 4; ++n) {
    auto c = conference(n, n, numbered("C", n).c_str());
    ASSERT_EQ(ADDREC(s, c.data()), 0);
  }
  // Only the BBSID text and the number 3 enter this key, so rank and name can be left empty.
  auto key = conference(0, 3, "");
  std::vector<uint8_t> k(10);
  ASSERT_EQ(frmkey(s + 2, key.data(), k.data(), 0), 10);
  ASSERT_EQ(EQLREC(s + 2, k.data(), buf.data()), 0);
  ASSERT_EQ(DELREC(s), 0);
  std::vector<uint16_t> fwd, back;
  for (int r = FRSREC(s, buf.data()); r == 0; r = NXTREC(s, buf.data())) fwd.push_back(util::get16(buf.data() + 11));
  // Fixed-length records lie at regular distances, so unlike variable ones they can be walked
  // backwards too. Both directions step over the freed third record.
  for (int r = LSTREC(s, buf.data()); r == 0; r = PRVREC(s, buf.data())) back.push_back(util::get16(buf.data() + 11));
  EXPECT_EQ(fwd, (std::vector<uint16_t>{1, 2, 4}));
  EXPECT_EQ(back, (std::vector<uint16_t>{4, 2, 1}));
}

TEST_F(IsamTest, RewriteMovesKeysWhenTheSameBufferChanged) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  int s = conf.assignedFileNumber;
  auto a = conference(1, 7, "General");
  ASSERT_EQ(ADDREC(s, a.data()), 0);
  std::vector<uint8_t> buf(59), k(30);
  ASSERT_EQ(FRSREC(s + 3, buf.data()), 0);
  // RWTREC gets the very buffer that FRSREC filled, so the old name is no longer in it. The old
  // key has to come from somewhere else, or its entry would stay in the index.
  std::memcpy(buf.data() + 13, "Renamed ", 8);  // the current image changes in place
  ASSERT_EQ(RWTREC(s, buf.data()), 0);
  auto renamed = conference(1, 7, "Renamed");
  ASSERT_EQ(frmkey(s + 3, renamed.data(), k.data(), 0), 30);
  EXPECT_NE(EQLKEY(s + 3, k.data()), 0u);
  ASSERT_EQ(frmkey(s + 3, a.data(), k.data(), 0), 30);
  // The key of the old name must be gone, not merely joined by the new one.
  EXPECT_EQ(EQLKEY(s + 3, k.data()), 0u);
  ASSERT_EQ(CLIFIL(&conf), 0);
  expect_sound(confName);
}

TEST_F(IsamTest, RewriteWithKeyClashIsUndone) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  int s = conf.assignedFileNumber;
  auto a = conference(1, 7, "General"), b = conference(2, 8, "Other");
  ASSERT_EQ(ADDREC(s, a.data()), 0);
  ASSERT_EQ(ADDREC(s, b.data()), 0);
  auto clash = conference(5, 8, "New name");  // rank and name change, number clashes with a
  std::vector<uint8_t> buf(59);
  std::vector<uint8_t> k(10);
  // Makes the record numbered 7 the current one. The rewrite then asks for number 8, which the
  // other record already holds.
  ASSERT_EQ(frmkey(s + 2, a.data(), k.data(), 0), 10);
  ASSERT_EQ(EQLREC(s + 2, k.data(), buf.data()), 0);
  EXPECT_EQ(RWTREC(s, clash.data()), 2);
  EXPECT_EQ(isam_fil, s + 2);
  ASSERT_EQ(CLIFIL(&conf), 0);
  expect_sound(confName);
  ASSERT_EQ(OPNIFIL(&conf), 0);
  s = conf.assignedFileNumber;
  // Rank index was put back: ranks 1 and 2 only.
  std::vector<uint16_t> ranks;
  // Rank 5 replaced rank 1 in the first index before the number clashed in the second. Seeing 1
  // and 2 here shows that the old rank key is back and the new one gone.
  for (int r = FRSREC(s + 1, buf.data()); r == 0; r = NXTREC(s + 1, buf.data())) ranks.push_back(util::get16(buf.data() + 9));
  EXPECT_EQ(ranks, (std::vector<uint16_t>{1, 2}));
}

TEST_F(IsamTest, VariableRewriteGrowsInPlaceMovesAndShrinks) {
  ASSERT_EQ(CREIFIL(&mail), 0);
  int s = mail.assignedFileNumber;
  auto m1 = message(1, "Ann", 100), m2 = message(2, "Ben", 100), m3 = message(3, "Cy", 100);
  // Each record is 355 bytes and its block has a 6-byte header, so three blocks of 361 bytes lie
  // one after the other.
  for (auto* m : {&m1, &m2, &m3}) ASSERT_EQ(ADDVREC(s, m->data(), static_cast<unsigned>(m->size())), 0);
  std::vector<uint8_t> buf(255);
  // Free the middle record, then grow the first into its block.
  ASSERT_EQ(EQLREC(s + 1, msg_key(2).data(), buf.data()), 0);
  ASSERT_EQ(DELVREC(s), 0);
  ASSERT_EQ(EQLREC(s + 1, msg_key(1).data(), buf.data()), 0);
  uint32_t firstPos = kb::store.files[s].g32(kb::H_ROOT);  // space index exists now
  (void)firstPos;
  // The grown record needs 655 + 6 = 661 bytes. Its own block and the freed one behind it give
  // 722, so it can stay where it is.
  auto big = message(1, "Ann", 400);
  ASSERT_EQ(RWTVREC(s, big.data(), static_cast<unsigned>(big.size())), 0);
  EXPECT_EQ(GETVLEN(s), big.size());
  // Grow beyond anything free: the record moves to new space.
  auto huge = message(1, "Annabel", 3000);
  ASSERT_EQ(RWTVREC(s, huge.data(), static_cast<unsigned>(huge.size())), 0);
  std::vector<uint8_t> whole(4000);
  // Finding the record by key again shows that the index follows it to its new position. The
  // number did not change, but the entry's record position did.
  ASSERT_EQ(EQLREC(s + 1, msg_key(1).data(), buf.data()), 0);
  ASSERT_EQ(REDVREC(s, whole.data(), 4000), 0);
  EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(huge.size())), huge);
  // Shrink it again.
  auto small = message(1, "Annabel", 10);
  ASSERT_EQ(RWTVREC(s, small.data(), static_cast<unsigned>(small.size())), 0);
  EXPECT_EQ(GETVLEN(s), small.size());
  // A length below the 255-byte fixed part is refused.
  EXPECT_EQ(RWTVREC(s, small.data(), 100), 149);
  ASSERT_EQ(CLIFIL(&mail), 0);
  kb::CheckReport r = kb::check_files(mailName);
  EXPECT_TRUE(r.ok()) << r.text();
  // Messages 1 and 3 remain. A rewrite that moves must neither leave the old block counted as a
  // record nor add a second entry to an index.
  EXPECT_EQ(r.records, 2u);
  EXPECT_EQ(r.indexes[1].entries, 2u);
}

TEST_F(IsamTest, WriteFailureReleasesTheSlot) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  int s = conf.assignedFileNumber;
  auto a = conference(1, 7, "General");
  kb::faults.writeFailAt = 2;  // the update flag is written first, then the record
  EXPECT_EQ(ADDREC(s, a.data()), 37);
  EXPECT_EQ(isam_fil, s);
  kb::faults.reset();
  // A failed add leaves neither an active record nor a key, so the same unique number can be added
  // again below.
  EXPECT_EQ(control(s).g32(kb::H_ACTIVE), 0u);
  EXPECT_EQ(count_keys(s + 1), 0);
  ASSERT_EQ(ADDREC(s, a.data()), 0);
  EXPECT_EQ(count_keys(s + 1), 1);
}

// A variable-length record goes out header and data in one write; when that
// write fails, the space at the end of the file is not handed out.
TEST_F(IsamTest, FailedVariableWriteLeavesTheFileEndWhereItWas) {
  ASSERT_EQ(CREIFIL(&mail), 0);
  int s = mail.assignedFileNumber;
  auto m = message(1, "Ann", 100);
  uint32_t end = control(s).g32(kb::H_LEND);
  kb::faults.writeFailAt = 3;  // the update flag, the growth filler, then the block
  EXPECT_EQ(ADDVREC(s, m.data(), static_cast<unsigned>(m.size())), 37);
  kb::faults.reset();
  EXPECT_EQ(control(s).g32(kb::H_LEND), end);
  EXPECT_EQ(count_keys(s + 1), 0);
  ASSERT_EQ(ADDVREC(s, m.data(), static_cast<unsigned>(m.size())), 0);
  // The retry takes the space that was kept back: a 6-byte header and 355 bytes of record move the
  // end by 361.
  EXPECT_EQ(control(s).g32(kb::H_LEND), end + 6 + m.size());
  ASSERT_EQ(CLIFIL(&mail), 0);
  expect_sound(mailName);
}

TEST_F(IsamTest, LockTableBookkeeping) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  int s = conf.assignedFileNumber;
  // The table holds 32 records, so 33 are needed to overflow it.
  for (uint16_t n = 1; n <= 33; ++n) {
    auto c = conference(n, n, numbered("C", n).c_str());
    ASSERT_EQ(ADDREC(s, c.data()), 0);
  }
  std::vector<uint8_t> buf(59);
  ASSERT_EQ(LKISAM(KB_LOCK_ENABLE), 0);
  int r = FRSREC(s + 2, buf.data());
  // FRSREC locks the first record and the loop's 31 calls lock the rest, which fills all 32 slots.
  // Each result is checked at the top of the next round, the last one after the loop.
  for (int n = 1; n < 32; ++n) {
    ASSERT_EQ(r, 0) << n;
    r = NXTREC(s + 2, buf.data());
  }
  ASSERT_EQ(r, 0);
  ASSERT_EQ(RRDREC(s, buf.data()), 0);  // the same record again takes no slot
  EXPECT_EQ(NXTREC(s + 2, buf.data()), KB_ERR_LOCK_TABLE_FULL);
  // Locking cannot be enabled anew while locks are held; they have to be freed first.
  EXPECT_EQ(LKISAM(KB_LOCK_ENABLE), KB_ERR_PENDING_LOCKS);
  ASSERT_EQ(LKISAM(KB_LOCK_SUSPEND), 0);  // suspended: nothing is recorded
  // This succeeds only because the refused call left the current record at the 32nd. Had it moved
  // on to the 33rd, there would be no next record.
  EXPECT_EQ(NXTREC(s + 2, buf.data()), 0);
  ASSERT_EQ(LKISAM(KB_LOCK_FREE), 0);
  ASSERT_EQ(LKISAM(KB_LOCK_ENABLE), 0);
  auto c = conference(99, 99, "Locked");
  ASSERT_EQ(ADDREC(s, c.data()), 0);
  ASSERT_EQ(LKISAM(KB_LOCK_FREE), 0);
}

TEST_F(IsamTest, KeyFormingBySegmentMode) {
  // Keys are compared bytewise, so each mode turns a field into bytes that sort by value. Mode 8
  // puts the high byte first and flips the sign bit: -1 becomes 7F FF and 1 becomes 80 01. Mode 9
  // does the same for floats but complements negative ones. Adding 0x10 complements the result,
  // which makes the order descending.
  struct Case {
    uint16_t mode;
    std::vector<uint8_t> field;
    std::vector<uint8_t> key;
  } cases[] = {
      {0, {0x34, 0x12}, {0x34, 0x12}},
      {1, {0x34, 0x12}, {0x12, 0x34}},
      {3, {0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}},
      {2, {'a', 'z', '{', 0xE1}, {'A', 'Z', '{', 0xE1}},
      {8, {0xFF, 0xFF}, {0x7F, 0xFF}},      // -1 sorts below 0
      {8, {0x01, 0x00}, {0x80, 0x01}},
      {9, {0x00, 0x00, 0x80, 0x3F}, {0xBF, 0x80, 0x00, 0x00}},  // 1.0f
      {9, {0x00, 0x00, 0x80, 0xBF}, {0x40, 0x7F, 0xFF, 0xFF}},  // -1.0f complemented
      {0x10, {0x00, 0xF0}, {0xFF, 0x0F}},
      {0x11, {0x34, 0x12}, {0xED, 0xCB}},
      {0x19, {0x00, 0x00, 0x80, 0xBF}, {0xBF, 0x80, 0x00, 0x00}},  // complemented twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each case needs its own index definition, so the store is restarted and the files are made
    // anew. The data file then gets number 0 and its only index number 1.
    CLISAM();
    std::filesystem::remove(path("K.dat"));
    std::filesystem::remove(path("K.idx"));
    ASSERT_EQ(INTISAM(8, 10, 32), 0);
    // The field starts at offset 4 rather than 0, so a segment offset that was ignored would show
    // up as zeros in the key.
    IsamKeySegment seg[] = {{4, static_cast<uint16_t>(c.field.size()), c.mode}};
    IsamIndexDef ix[] = {{static_cast<uint16_t>(c.field.size()), 0, 0, 0, 0, 1, seg, "k"}};
    std::string name = path("K");
    IsamFileDef d{name.c_str(), -1, 20, 0, 0, 1, 0, 0, ix, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&d), 0);
    std::vector<uint8_t> rec(20, 0), key(8, 0);
    std::copy(c.field.begin(), c.field.end(), rec.begin() + 4);
    ASSERT_EQ(frmkey(1, rec.data(), key.data(), 0), static_cast<int>(c.field.size()));
    EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.begin() + static_cast<long>(c.field.size())), c.key);
  }
}

TEST_F(IsamTest, VariableFieldSegmentsAndSerialNumbers) {
  const IsamKeySegment serial[] = {{0, 4, 3}};
  // In mode 5 the first number counts the zero-terminated fields after the 8-byte fixed part
  // instead of giving an offset. Field 1 is the second one, "two", folded to upper case and padded
  // with blanks to 6 bytes.
  const IsamKeySegment second[] = {{1, 6, 5}};
  const IsamIndexDef ix[] = {{4, 0, 0, 0, 0, 1, serial, "serial"}, {10, 0, 1, 1, 32, 1, second, "field"}};
  std::string name = path("V");
  IsamFileDef d{name.c_str(), -1, 8, 0, 4, 2, 0, 0, ix, nullptr, nullptr, -1};
  ASSERT_EQ(CREIFIL(&d), 0);
  int s = d.assignedFileNumber;
  std::vector<uint8_t> rec = {0, 0, 0, 0, 9, 9, 9, 9, 'o', 'n', 'e', 0, 't', 'w', 'o', 0};
  ASSERT_EQ(ADDVREC(s, rec.data(), static_cast<unsigned>(rec.size())), 0);
  EXPECT_EQ(util::get32(rec.data()), 1u);  // the store wrote the serial number
  // The same buffer can be added twice: the store writes a new serial number into it each time,
  // and the field index tells the two apart by record position.
  ASSERT_EQ(ADDVREC(s, rec.data(), static_cast<unsigned>(rec.size())), 0);
  EXPECT_EQ(util::get32(rec.data()), 2u);
  std::vector<uint8_t> key(10);
  // The key is 6 bytes of text plus the 4-byte position passed as the last argument, stored high
  // byte first so that duplicates sort by it.
  ASSERT_EQ(frmkey(s + 2, rec.data(), key.data(), 0x01020304), 10);
  EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.begin() + 6), (std::vector<uint8_t>{'T', 'W', 'O', ' ', ' ', ' '}));
  EXPECT_EQ(util::get32be(key.data() + 6), 0x01020304u);
  // Only one field follows the fixed part, so field 1 does not exist.
  std::vector<uint8_t> noField = {0, 0, 0, 0, 9, 9, 9, 9, 'x', 0};
  ASSERT_EQ(ADDVREC(s, noField.data(), static_cast<unsigned>(noField.size())), 0);
  EXPECT_EQ(count_keys(s + 2), 2);  // the missing field forms a null key
  ASSERT_EQ(CLIFIL(&d), 0);
  expect_sound(name);
}

}  // namespace

namespace {

// A read error in a later index takes back the keys already added and the
// record slot.
TEST_F(IsamTest, ReadErrorInALaterIndexIsUndone) {
  ASSERT_EQ(CREIFIL(&conf), 0);
  int s = conf.assignedFileNumber;
  auto a = conference(1, 7, "General");
  ASSERT_EQ(ADDREC(s, a.data()), 0);
  ASSERT_EQ(CLIFIL(&conf), 0);
  ASSERT_EQ(OPNIFIL(&conf), 0);  // no node in the buffers now
  s = conf.assignedFileNumber;
  auto b = conference(2, 8, "Other");
  // The first read fetches the root of index 1, where the rank key is added. The failure in index
  // 2 therefore comes when there is already something to undo.
  kb::faults.readFailAt = 2;  // the root of the second index
  EXPECT_EQ(ADDREC(s, b.data()), 36);
  EXPECT_EQ(isam_fil, s + 2);
  kb::faults.reset();
  EXPECT_EQ(count_keys(s + 1), 1);
  EXPECT_EQ(count_keys(s + 2), 1);
  EXPECT_EQ(control(s).g32(kb::H_ACTIVE), 1u);
  // Nothing of the failed add may be left, or the unique number 8 would clash here.
  ASSERT_EQ(ADDREC(s, b.data()), 0);
  ASSERT_EQ(CLIFIL(&conf), 0);
  kb::CheckReport r = kb::check_files(confName);
  EXPECT_TRUE(r.ok()) << r.text();
  EXPECT_EQ(r.records, 2u);
}

}  // namespace

namespace {

// Every transfer of a small workload is made to fail in turn: the failing
// operation reports an I/O error (or the undo failure), nothing crashes, and
// the store closes afterwards.
TEST_F(IsamTest, EveryTransferCanFail) {
  struct Kind {
    long kb::Faults::*which;
    const char* name;
  } kinds[] = {{&kb::Faults::readFailAt, "read"}, {&kb::Faults::writeFailAt, "write"},
               {&kb::Faults::seekFailAt, "seek"}};
  int failures = 0;
  for (const Kind& kind : kinds) {
    // Run n lets n - 1 transfers of one kind succeed and fails the next, so the failure moves
    // through the whole workload. The limit of 400 only keeps the loop finite.
    for (long n = 1; n <= 400; ++n) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n));
      CLISAM();
      std::filesystem::remove(mailName + ".dat");
      std::filesystem::remove(mailName + ".idx");
      // Three buffers are too few to hold the tree, so nodes are written out and read back often
      // and there are many transfers to fail.
      ASSERT_EQ(INTISAM(3, 20, 2), 0);  // 256-byte nodes: splits come soon
      mail.assignedFileNumber = -1;
      kb::faults.*kind.which = n;
      int first = 0;
      // Keeps the first error but lets the workload go on, since the store must also cope with the
      // calls that follow a failure.
      auto step = [&](int r) {
        if (r && !first) first = r;
      };
      step(CREIFIL(&mail));
      int s = mail.assignedFileNumber;
      // If creating the files failed there is no file number, and the remaining steps are left
      // out.
      if (s >= 0) {
        std::vector<uint8_t> buf(255);
        for (uint32_t i = 1; i <= 12; ++i) {
          auto m = message(i, i % 3 ? "Ann" : "Bo", 40 * i);
          step(ADDVREC(s, m.data(), static_cast<unsigned>(m.size())));
        }
        step(FRSREC(s + 2, buf.data()));
        // The first record by recipient is message 1 for Ann, 295 bytes long. The rewrite changes
        // its recipient and grows it to 955 bytes, so a key changes and the record has to move.
        // When FRSREC failed, the buffer holds no record and the rewrite is skipped.
        auto m = message(util::get32(buf.data() + 2), "Cyd", 700);
        if (!isam_err) step(RWTVREC(s, m.data(), static_cast<unsigned>(m.size())));
        if (!isam_err) step(DELVREC(s));
        step(CLIFIL(&mail));
      }
      // The counter reaches 0 when its fault strikes. A value above 0 means that the workload has
      // fewer than n transfers of this kind, so a larger n would not strike either.
      bool fired = kb::faults.*kind.which == 0;
      kb::faults.reset();
      // 0 has to be allowed because the last run of each kind meets no fault.
      static const std::set<int> expected = {0, 35, 36, 37, 49, 101, 105, 146};
      EXPECT_TRUE(expected.count(first)) << first;
      if (!fired) break;  // the workload ran out of transfers
      failures += first != 0;
    }
  }
  // Guards against passing for nothing: if the faults stopped reaching the store, each kind would
  // end after its first run with no failure counted.
  EXPECT_GT(failures, 60);
}

}  // namespace
