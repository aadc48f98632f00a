// The files library: file lines of NEWFILES.DAT, the listing's entries as
// FILES holds them, duplicates, and the store files left sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/files_library.h"
#include "mailbase/mailbase.h"
#include "store/check.h"
#include "support/home.h"
#include "util/dates.h"

namespace import {
namespace {

// Checks how lines of a new-files listing become records of the files library, first by parsing
// single lines and then by importing whole listings into a real store. The fixture starts the
// store in a home directory and opens the library; a test writes its listing to WORK/NEWFILES.DAT,
// imports it and looks the entries up by BBS and name. The library is closed while its files on
// disk are checked and opened again afterwards, so lookups can follow a check.
TEST(ParseFileLine, Fields) {
  struct Case {
    const char* line;
    const char* name;
    int32_t size;
    uint16_t date;
    std::string description;
  };
  const uint16_t feb1 = Date_To_Unsigned(93, 2, 1);
  // Dates are month first, with - or / and a two- or four-digit year. Leading dashes, blanks and
  // an opening bracket are dropped from the description, as are trailing blanks. Once a date is
  // present the description ends in "\n\r" even when it has no text; without a date it stays
  // empty. A size that is not a number gives 0 without spoiling the fields after it, and a name is
  // cut to 12 characters.
  const Case cases[] = {
      {"PKZ204G.EXE   202574  02-01-93  PKZIP compression utility", "PKZ204G.EXE", 202574, feb1,
       "PKZIP compression utility\n\r"},
      {"A.ZIP 10 2/1/1993 -- [x] first line  ", "A.ZIP", 10, feb1, "x] first line\n\r"},
      {"A.ZIP\t10\t02-01-93\tTabbed", "A.ZIP", 10, feb1, "Tabbed\n\r"},
      {"A.ZIP 10 02-01-93", "A.ZIP", 10, feb1, "\n\r"},
      {"A.ZIP 10 02-01-93  ---", "A.ZIP", 10, feb1, "\n\r"},
      {"A.ZIP 10", "A.ZIP", 10, 0, ""},
      {"A.ZIP", "A.ZIP", 0, 0, ""},
      {"A.ZIP many 02-01-93 x", "A.ZIP", 0, feb1, "x\n\r"},
      {"LONGFILENAME1234.ZIP 5 1-1-94 x", "LONGFILENAME", 5, Date_To_Unsigned(94, 1, 1), "x\n\r"},
      {"A.ZIP 5 12-31-1999-0123456789012345678901234567890123456789 x", "A.ZIP", 5,
       Date_To_Unsigned(1999, 12, 31), "x\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FileEntry e{};
    ParseFileLine(&e, c.line);
    const int32_t size = e.Size;  // packed record: copies, not references
    const uint16_t date = e.Date, length = e.DescLength;
    EXPECT_STREQ(e.Filename, c.name);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(std::string(e.Description), c.description);
    // The length includes the closing "\n\r" but not the terminating zero: "x\n\r" counts as 3.
    EXPECT_EQ(length, c.description.size());
  }
}

// A home directory as the current directory, the store started and the
// files library open.
class FilesLibraryTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    ASSERT_EQ(SK2_Init(), 0);
    OpenFilesLibrary();
    // A negative number here means the file did not open; the fatal assertion then keeps the test
    // body from running.
    ASSERT_GE(files_library.assignedFileNumber, 0);
    ASSERT_GE(keywords_library.assignedFileNumber, 0);
  }
  // Undoes SetUp in reverse: the library has to be closed while the store is still running, and
  // the home goes last.
  void TearDown() override {
    CloseFilesLibrary();
    SK2_Exit();
    MB_FreeBBSList();
    HomeTest::TearDown();
  }
  // Closes the library and checks both store files: the records FILES holds.
  uint64_t Closed_Records() {
    CloseFilesLibrary();
    uint64_t records = 0;
    for (const char* base : {"FILES", "KEYWORDS"}) {
      const kb::CheckReport report = kb::check_files(home_ + base);
      EXPECT_TRUE(report.ok()) << base << "\n" << report.text();
      if (std::strcmp(base, "FILES") == 0) records = report.records;
    }
    // Reopened so that the test can go on with lookups and TearDown finds the library as SetUp
    // left it.
    OpenFilesLibrary();
    return records;
  }
  void Import(const std::string& listing, const char* bbs = "TEST") {
    // create_directories returns false when the directory is already there, which is the case from
    // the second import on; the exists() test accepts that.
    ASSERT_TRUE(std::filesystem::create_directories(home_ + "WORK") || exists("WORK"));
    // The unnamed stream is destroyed at the end of this statement, so the listing is flushed and
    // closed before the import reads it. Binary mode keeps line ends and the end-of-file byte as
    // given.
    std::ofstream(home_ + "WORK/NEWFILES.DAT", std::ios::binary) << listing;
    ImportNewFiles(home_ + "WORK/NEWFILES.DAT", bbs);
  }
  struct Want {
    const char* name;
    std::string uploader;
    std::string description;
  };
  void Expect_Entries(const std::vector<Want>& want, const char* bbs = "TEST") {
    for (const auto& w : want) {
      SCOPED_TRACE(w.name);
      FileEntry e{};
      ASSERT_EQ(Find_File_Entry(bbs, w.name, &e), 0);
      EXPECT_STREQ(e.BBS, bbs);
      EXPECT_EQ(std::string(e.UploadedBy), w.uploader);
      // Built from DescLength rather than up to the terminating zero, so a wrong stored length
      // fails here as well.
      EXPECT_EQ(std::string(e.Description, e.DescLength), w.description);
      EXPECT_EQ(int{e.Downloaded}, 0);
      EXPECT_STREQ(e.Keywords, "");
    }
  }
};

TEST_F(FilesLibraryTest, ListingEntries) {
  struct Case {
    const char* what;
    std::string listing;
    std::vector<Want> want;
  };
  const std::string long_line(200, 'L');
  std::string long_listing = "BIG.ZIP 1 1-1-94 first\r\n";
  // Each continuation line adds 200 characters and a "\n". After "first\n\r" (7 bytes) two of them
  // make 409; a third would make 610, past 512, so it is left out whole rather than cut.
  for (int i = 0; i < 4; ++i) long_listing += " | " + long_line + "\r\n";
  // An entry's first line ends in "\n\r", while a continuation after the bar adds its text and
  // "\n" alone. Indented lines with neither a bar nor an uploader are dropped. A line for X.LHA
  // makes no entry but still closes the one before it, so the lines below it must not be added to
  // A.ZIP. The last listing splits its string literal because the B of B.ZIP would otherwise be
  // read as part of the hex escape.
  const Case cases[] = {
      {"header, entries, continuation lines",
       "Files new since 01-01-94\r\n"
       "========================\r\n"
       "A.ZIP     1000  01-02-94  First file\r\n"
       "                          | second line\r\n"
       "                          Uploaded by: Jane Doe\r\n"
       "                          just a remark\r\n"
       "\r\n"
       "B.ARJ     2000  01-03-94  Second file\r\n",
       {{"A.ZIP", "Jane Doe", "First file\n\rsecond line\n"}, {"B.ARJ", "", "Second file\n\r"}}},
      {"last entry without a line end", "A.ZIP 1 1-1-94 only", {{"A.ZIP", "", "only\n\r"}}},
      {"two blank lines", "A.ZIP 1 1-1-94 a\r\n   \r\n   \r\nB.ZIP 2 1-1-94 b\r\n",
       {{"A.ZIP", "", "a\n\r"}, {"B.ZIP", "", "b\n\r"}}},
      {"LHA line ends the entry before it",
       "A.ZIP 1 1-1-94 a\r\nX.LHA 5 1-1-94 other\r\n | not for A\r\n Uploaded by: not for B\r\n"
       "B.ZIP 2\r\n",
       {{"A.ZIP", "", "a\n\r"}, {"B.ZIP", "", ""}}},
      {"lower-case extension ignored", "a.zip 1 1-1-94 a\r\n | more\r\nB.zip 2 1-1-94 b\r\n", {}},
      {"description cut at 512 bytes", long_listing,
       {{"BIG.ZIP", "", "first\n\r" + long_line + "\n" + long_line + "\n"}}},
      {"uploader cut to 45", "A.ZIP 1 1-1-94 a\r\n Uploaded by: " + std::string(60, 'U') + "\r\n",
       {{"A.ZIP", std::string(44, 'U'), "a\n\r"}}},  // 45 after the ':', blank dropped
      {"end-of-file byte", "A.ZIP 1 1-1-94 a\r\n\x1A" "B.ZIP 2 1-1-94 b\r\n", {{"A.ZIP", "", "a\n\r"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseFilesLibrary();
    // Data and index files go together, and only while the library is closed; opening it again
    // then starts from an empty store for each case.
    for (const char* f : {"FILES.dat", "FILES.idx", "KEYWORDS.dat", "KEYWORDS.idx"}) std::remove((home_ + f).c_str());
    OpenFilesLibrary();
    Import(c.listing);
    Expect_Entries(c.want);
    // Catches entries that should not exist, which the lookups by name cannot see. For the
    // lower-case case, which expects no entries, this count is the whole check.
    EXPECT_EQ(Closed_Records(), c.want.size());
  }
}

TEST_F(FilesLibraryTest, SecondImportAddsNothing) {
  const std::string listing = "A.ZIP 1 1-1-94 a\r\nb.ZIP 2 1-1-94 b\r\n";
  Import(listing);
  Import("a.ZIP 3 1-1-94 same name, other case\r\n");
  testing::internal::CaptureStderr();
  Import(listing);
  const std::string shown = testing::internal::GetCapturedStderr();
  // A duplicate is an ordinary event during import: it belongs in the log and must not show up as
  // a store error on standard error.
  EXPECT_EQ(shown.find("Key value already exists"), std::string::npos) << shown;
  EXPECT_EQ(Closed_Records(), 2u);
  // The description is still "a", so the later a.ZIP with another size did not overwrite the
  // entry. Names are found in upper case though the listing had b.ZIP.
  Expect_Entries({{"A.ZIP", "", "a\n\r"}, {"B.ZIP", "", "b\n\r"}});

  const std::string text = log();
  const std::string error = "Error adding entry to Files library error code 128 on file ";
  size_t adding = 0, errors = 0;
  for (size_t at = text.find(" Adding file "); at != std::string::npos; at = text.find(" Adding file ", at + 1))
    ++adding;
  for (size_t at = text.find(error); at != std::string::npos; at = text.find(error, at + 1)) ++errors;
  // The three imports try 2 + 1 + 2 = 5 files. The first adds both of its files; a.ZIP and then
  // the two repeated ones are refused, which makes 3 errors.
  EXPECT_EQ(adding, 5u) << text;
  EXPECT_EQ(errors, 3u) << text;

  // The same name on another BBS is an entry of its own.
  Import(listing, "OTHER");
  // The BBS is part of what makes an entry unique, so the same two names add two records to the
  // two already there.
  EXPECT_EQ(Closed_Records(), 4u);
  Expect_Entries({{"A.ZIP", "", "a\n\r"}}, "OTHER");
}

TEST_F(FilesLibraryTest, AddingToAClosedLibraryIsReported) {
  CloseFilesLibrary();
  FileEntry e{};
  std::strcpy(e.BBS, "TEST");
  std::strcpy(e.Filename, "A.ZIP");
  testing::internal::CaptureStderr();
  EXPECT_EQ(AddFileEntry(&e), -1);
  const std::string shown = testing::internal::GetCapturedStderr();
  // The text stops before the number, so the test does not depend on which error code a closed
  // library gives.
  EXPECT_NE(log().find("Error adding entry to Files library error code "), std::string::npos);
  EXPECT_NE(shown.find("ERROR"), std::string::npos) << shown;
  OpenFilesLibrary();
}

}  // namespace
}  // namespace import
