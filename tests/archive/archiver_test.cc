// Unpack and Pack: choice of the command by the archive's first bytes, the
// lines built, failures and their numbers, the current directory, the work
// directory left with plain files only, and real round trips with zip/unzip.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "archive/archive_type.h"
#include "archive/archiver.h"
#include "child_fixture.h"

namespace fs = std::filesystem;

class Archiving : public ChildFixture {
 protected:
  void SetUp() override {
    ChildFixture::SetUp();
    work_ = root_ + "/work/";
    cfg_.env = env_;
    cfg_.work_directory = work_;
    cfg_.arc = "pk_arc";
    cfg_.unarc = "unpk_arc";
    cfg_.lzh = "pk_lzh";
    cfg_.unlzh = "unpk_lzh";
    cfg_.zip = "pk_zip";
    cfg_.unzip = "unpk_zip";
    cfg_.zoo = "pk_zoo";
    cfg_.unzoo = "unpk_zoo";
    cfg_.arj = "pk_arj";
    cfg_.unarj = "unpk_arj";
    for (const char* kind : {"arc", "lzh", "zip", "zoo", "arj"}) {
      recording_script(std::string("unpk_") + kind);
      // Packers make the archive named by their first argument.
      recording_script(std::string("pk_") + kind, 0, ": > \"$1\"");
    }
  }

  std::string packet(const std::string& name, const std::string& head) {
    std::string path = root_ + "/" + name;
    write_file(path, head + "rest of the archive");
    return path;
  }

  std::vector<std::string> work_entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string work_;
  Archiver_Config cfg_;
};

TEST_F(Archiving, UnpackPicksTheCommandByFirstBytes) {
  struct Case {
    const char* name;
    std::string head;
    int method;
    const char* runs;
  };
  const Case cases[] = {
      {"A.QWK", std::string("\x1A\x02", 2), METHOD_ARC, "unpk_arc"},
      {"B.QWK", std::string("\x60\xEA", 2), METHOD_ARJ, "unpk_arj"},
      {"C.QWK", "xx-lh5-", METHOD_LZH, "unpk_lzh"},
      {"D.ARJ", "PK\x03\x04", METHOD_ZIP, "unpk_zip"},
      {"E.QWK", "ZOO 2.1", METHOD_ZOO, "unpk_zoo"},
  };
  for (const Case& c : cases) {
    std::string path = packet(c.name, c.head);
    int method = 0;
    SK2_errno = 0;
    EXPECT_EQ(0, Unpack(cfg_, path.c_str(), &method)) << c.name;
    EXPECT_EQ(c.method, method) << c.name;
    EXPECT_EQ(path + "\n", args_of(c.runs)) << c.name;
    fs::remove(root_ + "/" + c.runs + ".args");
  }
}

TEST_F(Archiving, UnpackFailures) {
  std::string text = packet("T.QWK", "Hello there");
  std::string empty = root_ + "/EMPTY.QWK";
  write_file(empty, "");
  struct Case {
    std::string path;
    int method;
    int error;
  };
  const Case cases[] = {
      {root_ + "/MISSING.QWK", METHOD_NONE, 2},
      {root_, METHOD_NONE, 2},  // a directory is no archive file
      {text, METHOD_NONE, 11},
      {empty, METHOD_NONE, 11},
  };
  for (const Case& c : cases) {
    int method = 0;
    SK2_errno = 0;
    EXPECT_EQ(-1, Unpack(cfg_, c.path.c_str(), &method)) << c.path;
    EXPECT_EQ(c.method, method) << c.path;
    EXPECT_EQ(c.error, SK2_errno) << c.path;
  }
}

TEST_F(Archiving, UnpackerStatusIsMapped) {
  script("unpk_zip", "exit 51");
  std::string path = packet("P.QWK", "PK");
  int method = 0;
  EXPECT_EQ(-1, Unpack(cfg_, path.c_str(), &method));
  EXPECT_EQ(METHOD_ZIP, method);
  EXPECT_EQ(52, SK2_errno);
}

TEST_F(Archiving, UnpackCreatesTheWorkDirectoryAndReturnsToTheCaller) {
  std::string path = packet("P.QWK", "PK");
  std::string here = root_ + "/caller";
  fs::create_directories(here);
  ASSERT_EQ(0, platform::change_directory(here));
  script("unpk_zip", "pwd > " + root_ + "/where");
  int method = 0;
  EXPECT_EQ(0, Unpack(cfg_, path.c_str(), &method));
  EXPECT_EQ(root_ + "/work\n", slurp(root_ + "/where"));
  EXPECT_EQ(here, cwd());
}

TEST_F(Archiving, UnpackLeavesOnlyRegularFilesInTheWorkDirectory) {
  std::string outside = root_ + "/outside.txt";
  write_file(outside, "keep me");
  fs::create_directories(root_ + "/outdir");
  write_file(root_ + "/outdir/precious", "keep me too");
  // An unpacker that leaves every kind of entry behind.
  script("unpk_zip",
         "echo data > MESSAGES.DAT\n"
         "ln -s " + outside + " link_file\n"
         "ln -s " + root_ + "/outdir link_dir\n"
         "ln -s /nonexistent dangling\n"
         "mkfifo fifo\n"
         "mkdir -p sub/deeper && echo x > sub/deeper/f && ln -s " + root_ + "/outdir sub/link\n");
  std::string path = packet("P.QWK", "PK");
  int method = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, Unpack(cfg_, path.c_str(), &method));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::vector<std::string>{"MESSAGES.DAT"}, work_entries());
  EXPECT_EQ("keep me", slurp(outside));
  EXPECT_EQ("keep me too", slurp(root_ + "/outdir/precious"));
  EXPECT_NE(std::string::npos, log.find("link_dir")) << log;
}

TEST_F(Archiving, PackBuildsTheLineInTheWorkDirectory) {
  struct Case {
    int method;
    const char* runs;
  };
  const Case cases[] = {{METHOD_ARC, "pk_arc"}, {METHOD_LZH, "pk_lzh"}, {METHOD_ZIP, "pk_zip"},
                        {METHOD_ZOO, "pk_zoo"}, {METHOD_ARJ, "pk_arj"}};
  fs::create_directories(work_);
  write_file(work_ + "X.MSG", "reply");
  for (const Case& c : cases) {
    std::string rep = root_ + "/X" + std::to_string(c.method) + ".REP";
    SK2_errno = 0;
    EXPECT_EQ(0, Pack(cfg_, rep.c_str(), c.method, "*.*")) << c.method;
    EXPECT_EQ(0, SK2_errno);
    EXPECT_EQ(rep + "\nX.MSG\n", args_of(c.runs)) << c.method;
    EXPECT_EQ(home_, cwd()) << "Directory after the child";
  }
}

TEST_F(Archiving, PackFailures) {
  script("pk_zip", "exit 0");                  // leaves no archive
  script("pk_arj", "exit 7");
  cfg_.lzh = "";
  recording_script("rec");
  cfg_.arc = "rec";
  const std::string rep = root_ + "/X.REP";
  struct Case {
    int method;
    std::string archive;
    int error;
  };
  const Case cases[] = {
      {2, rep, 67},
      {7, rep, 67},
      {0, rep, 67},
      {-1, rep, 67},
      {METHOD_ZIP, rep, 73},
      {METHOD_LZH, rep, 63},                   // empty command: " X.REP *.*"
      {METHOD_ARJ, rep, 60},
      {METHOD_ARC, root_ + "/my reply.REP", 19},
      {METHOD_ARC, "/" + std::string(120, 'r'), 20},  // "rec /rrr... *.*" is 128
  };
  for (const Case& c : cases) {
    SK2_errno = 0;
    EXPECT_EQ(-1, Pack(cfg_, c.archive.c_str(), c.method, "*.*")) << c.method;
    EXPECT_EQ(c.error, SK2_errno) << c.method;
  }
  EXPECT_EQ("", args_of("rec")) << "a refused line ran";
  EXPECT_FALSE(fs::exists(rep));
}

TEST_F(Archiving, PackFindsARelativeArchiveInTheWorkDirectory) {
  EXPECT_EQ(0, Pack(cfg_, "R.REP", METHOD_ZIP, "*.*"));
  EXPECT_TRUE(fs::exists(work_ + "R.REP"));
}

// The built-in commands with the Debian programs: "!zip -jq", "!unzip -ojqq".
class RealZip : public Archiving {
 protected:
  void SetUp() override {
    Archiving::SetUp();
    // scripts/setup.sh installs them.
    ASSERT_TRUE(fs::exists("/usr/bin/zip") && fs::exists("/usr/bin/unzip")) << "zip/unzip missing";
    fs::remove(bin_ + "/pk_zip");
    fs::remove(bin_ + "/unpk_zip");
    cfg_.zip = "!zip -jq";
    cfg_.unzip = "!unzip -ojqq";
  }
};

TEST_F(RealZip, RoundTrip) {
  fs::create_directories(work_);
  const std::pair<std::string, std::string> files[] = {
      {"X.MSG", std::string(300, 'm')}, {"X.CMD", "RESET 1\r\n"}, {"EMPTY", ""}};
  for (const auto& [name, data] : files) write_file(work_ + name, data);
  std::string rep = root_ + "/X.REP";
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, Pack(cfg_, rep.c_str(), METHOD_ZIP, "*.*"));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ("Executing: zip -jq " + rep + " *.*\n", said);

  cfg_.work_directory = root_ + "/fresh/";
  int method = 0;
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, Unpack(cfg_, rep.c_str(), &method));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(METHOD_ZIP, method);
  for (const auto& [name, data] : files) EXPECT_EQ(data, slurp(root_ + "/fresh/" + name)) << name;
}
