// Unpack and Pack: choice of the command by the archive's first bytes, the
// lines built, failures and their numbers, the current directory, the work
// directory left with plain files only, and real round trips with zip/unzip.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "archive/archive.h"
#include "archive/archive_type.h"
#include "child_fixture.h"
#include "support/zip_bytes.h"
#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "util/errors.h"

namespace fs = std::filesystem;

namespace {

// Drives Unpack and Pack with shell scripts standing in for the packers, then with the real
// programs. Archiving names the scripts in cfg_, and its tests check what a script recorded, the
// status returned, SK2_errno and the files left. RealPackers puts real commands into the same cfg_
// and adds archives whose members try to leave the work directory. Two tests go through the global
// Var instead of cfg_. Lines sent to the log hook collect in the static list returned here, which
// outlives a test and so must be cleared before use.
std::vector<std::string>& captured_lines() {
  static std::vector<std::string> lines;
  return lines;
}

// Has the printf-like form Archive_Log takes, so it can be put in its place. vsnprintf cuts a line
// after 255 characters.
void capture_line(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  captured_lines().push_back(line);
}

}  // namespace

// The framework builds a new fixture for each test, so a test may blank or replace a command in
// cfg_ without touching the next one.
class Archiving : public ChildFixture {
 protected:
  // The base SetUp has to run first: it fills root_ and env_ and puts bin_ on PATH, and all three
  // are needed below.
  void SetUp() override {
    ChildFixture::SetUp();
    // The closing slash lets tests append a file name directly. The directory is only named here,
    // not made, so tests can see Unpack and Pack create it.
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

  // The head decides the type; the filler behind it is no valid archive, which is enough because
  // the scripts never read it.
  std::string packet(const std::string& name, const std::string& head) {
    std::string path = root_ + "/" + name;
    write_file(path, head + "rest of the archive");
    return path;
  }

  // Sorted because directory_iterator gives no fixed order. It throws when the work directory does
  // not exist.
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
  // The file name must not matter: D.ARJ starts with PK and has to go to the ZIP command. The LZH
  // mark counts from the third byte, hence the "xx" before it.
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
  // A path that cannot be read as a file gives 2, a readable file of no known type gives 11. In
  // both cases method must be overwritten with METHOD_NONE.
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
  // Replaces the recording script from SetUp. The exit status 51 must come out as error 52, with
  // the method still reported although unpacking failed.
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
  // The caller stands in a directory other than home_, so returning to the caller can be told from
  // moving to env_.directory, which is where Pack ends.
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
         "mkdir -p sub/deeper && echo x > sub/deeper/f && ln -s " + root_ + "/outdir sub/link\n"
         "ln -s x \"$(printf 'esc\\033[2Jname')\"\n");
  std::string path = packet("P.QWK", "PK");
  int method = 0;
  // What was removed is reported through the log hook.
  auto saved_log = Archive_Log;
  // The hook is global, so it is put back right after Unpack, with no ASSERT in between that could
  // leave the test early.
  Archive_Log = capture_line;
  captured_lines().clear();
  EXPECT_EQ(0, Unpack(cfg_, path.c_str(), &method));
  Archive_Log = saved_log;
  std::string log;
  for (const std::string& line : captured_lines()) log += " " + line + "\n";
  EXPECT_EQ(std::vector<std::string>{"MESSAGES.DAT"}, work_entries());
  // Removing a link must not follow it: the file and the directory the links point at keep their
  // contents.
  EXPECT_EQ("keep me", slurp(outside));
  EXPECT_EQ("keep me too", slurp(root_ + "/outdir/precious"));
  for (const char* name : {"link_file", "link_dir", "dangling", "fifo", "sub"})
    EXPECT_NE(std::string::npos, log.find(std::string(" Removed ") + name + " from the work directory")) << name;
  // The script's printf turns \033 into a real escape byte in the file name; the log must show it
  // as "?", giving "esc?[2Jname".
  EXPECT_NE(std::string::npos, log.find("esc?[2Jname")) << log;
  EXPECT_EQ(std::string::npos, log.find('\033')) << "a name reached the terminal raw";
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
    // The pattern "*.*" arrives as X.MSG, the one file in the work directory, which shows that it
    // was expanded there. In the empty home_ it would have stayed "*.*".
    EXPECT_EQ(rep + "\nX.MSG\n", args_of(c.runs)) << c.method;
    EXPECT_EQ(home_, cwd()) << "Directory after the child";
  }
}

TEST_F(Archiving, PackFailures) {
  // Exit status 0 is not enough for Pack: with no archive on disk afterwards it reports 73.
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
  // Methods without a command give 67, and a failing packer's status 7 becomes 60. A space in the
  // archive name gives 19, as the line is cut into words at spaces. The long name gives 20
  // although the line is far below the 255 characters Spawn takes, so Pack is the stricter one.
  const Case cases[] = {
      {2, rep, 67},
      {7, rep, 67},
      {0, rep, 67},
      {-1, rep, 67},
      {METHOD_ZIP, rep, 73},
      {METHOD_LZH, rep, 41},                   // empty command: " X.REP *.*", no such program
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
  // A relative name is resolved after the change to the work directory, both by the packer
  // creating "$1" and by the check that the archive exists. Nothing here makes work_, so Pack has
  // to.
  EXPECT_EQ(0, Pack(cfg_, "R.REP", METHOD_ZIP, "*.*"));
  EXPECT_TRUE(fs::exists(work_ + "R.REP"));
}

// The built-in commands with the Debian programs (scripts/setup.sh installs
// them): "!zip -jq"/"!unzip -ojqq", "!arj a -e -y"/"!arj e -y",
// "!arc a"/"!arc x".
class RealPackers : public Archiving {
 protected:
  void SetUp() override {
    Archiving::SetUp();
    for (const char* kind : {"arc", "zip", "arj"}) {
      fs::remove(bin_ + "/pk_" + std::string(kind));
      fs::remove(bin_ + "/unpk_" + std::string(kind));
    }
    cfg_.zip = "!zip -jq";
    cfg_.unzip = "!unzip -ojqq";
    cfg_.arj = "!arj a -e -y";
    cfg_.unarj = "!arj e -y";
    cfg_.arc = "!arc a";
    cfg_.unarc = "!arc x";
  }
};

TEST_F(RealPackers, RoundTrip) {
  struct Case {
    const char* program;
    int method;
  };
  const Case cases[] = {{"/usr/bin/zip", METHOD_ZIP}, {"/usr/bin/arj", METHOD_ARJ}, {"/usr/bin/arc", METHOD_ARC}};
  // The contents cover a long run that compresses well, a CR LF line end that must not be
  // converted, and an empty file that must not be dropped.
  const std::pair<std::string, std::string> files[] = {
      {"X.MSG", std::string(3000, 'm')}, {"X.CMD", "RESET 1\r\n"}, {"EMPTY", ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(fs::exists(c.program)) << c.program << " missing";
    // The previous round left this pointing at its own fresh directory, so it is set back before
    // packing.
    cfg_.work_directory = work_;
    fs::remove_all(work_);
    fs::create_directories(work_);
    for (const auto& [name, data] : files) write_file(work_ + name, data);
    std::string rep = root_ + "/X" + std::to_string(c.method) + ".REP";
    testing::internal::CaptureStderr();
    int packed = Pack(cfg_, rep.c_str(), c.method, "*.*");
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, packed) << c.program << ": " << said;
    // The "!" prefix prints this line before the program starts, so it must come first on standard
    // error.
    EXPECT_EQ(0u, said.find("Executing: ")) << said;

    // Unpacking into a new directory proves that the files come from the archive and not from the
    // originals still in work_.
    cfg_.work_directory = root_ + "/fresh" + std::to_string(c.method) + "/";
    int method = 0;
    testing::internal::CaptureStderr();
    int unpacked = Unpack(cfg_, rep.c_str(), &method);
    said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, unpacked) << c.program << ": " << said;
    EXPECT_EQ(c.method, method);
    for (const auto& [name, data] : files) {
      std::string found;
      // The lookup ignores case, so a program that changes the case of member names still passes.
      ASSERT_EQ(0, platform::find_file_nocase(cfg_.work_directory, name, &found)) << c.program << " " << name;
      EXPECT_EQ(data, slurp(found)) << c.program << " " << name;
    }
  }
}

TEST_F(RealPackers, HostileZipMembersStayInsideTheWorkDirectory) {
  const std::string target = root_ + "/target.txt";
  write_file(target, "untouched");
  fs::create_directories(root_ + "/abs");
  using Member = testing_support::Zip_Member;
  // Mode 0120777 marks a symbolic link whose data is its target. The second "link" member would
  // overwrite target.txt if the unpacker wrote through the first. OK.TXT comes last, to show that
  // the members before it did not stop the unpacking.
  const std::vector<Member> members = {
      {"../escape.txt", "up"},
      {root_ + "/abs/absolute.txt", "absolute"},
      {"sub/dir/inner.txt", "inner"},
      {"link", target, 0120777},
      {"link", "written through the link?"},
      {"dirlink", root_ + "/abs", 0120777},
      {"OK.TXT", "fine"},
  };
  std::string packet = root_ + "/HOSTILE.QWK";
  write_file(packet, testing_support::Zip_Bytes(members));

  int method = 0;
  testing::internal::CaptureStderr();
  // The status is not checked, since the unpacker may complain about such members; what counts is
  // what is on disk afterwards.
  Unpack(cfg_, packet.c_str(), &method);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(METHOD_ZIP, method);

  EXPECT_FALSE(fs::exists(root_ + "/escape.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/abs/absolute.txt"));
  EXPECT_EQ("untouched", slurp(target));
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    std::string p = e.path().string();
    if (p.rfind(work_, 0) == 0) {
      // symlink_status looks at the entry itself, so a link to a regular file fails here too. A
      // subdirectory left in work_ would fail as well.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(e.path()))) << p;
    }
  }
  std::vector<std::string> left = work_entries();
  EXPECT_EQ(0, std::count(left.begin(), left.end(), "dirlink"));
  EXPECT_EQ("fine", slurp(work_ + "OK.TXT"));
}

namespace {

// Bit by bit, lowest bit first, starting from 0. For the single byte 0x01 the value goes to 0xA001
// after one shift, then 0xF001, and ends as 0xC0C1 after eight.
uint16_t crc16_arc(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char ch : data) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// One stored member of an ARC archive (13-byte name field).
std::string arc_member(const std::string& name, const std::string& data) {
  std::string out = "\x1A\x02";
  std::string field = name;
  // Pads a short name with zero bytes and cuts a long one, so the header always has 29 bytes: 2 +
  // 13 + 4 + 2 + 2 + 2 + 4.
  field.resize(13, '\0');
  out += field;
  // Writes the low byte first, so 0x21 becomes 21 00; a 32-bit size is sent as its low half and
  // then its high half.
  auto u16 = [&](uint32_t v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
  u16(data.size() & 0xFFFF), u16(data.size() >> 16);  // stored size
  u16(0x21), u16(0), u16(crc16_arc(data));            // date, time, CRC
  u16(data.size() & 0xFFFF), u16(data.size() >> 16);  // original size
  return out + data;
}

}  // namespace

TEST_F(RealPackers, HostileArcMembersStayInsideTheWorkDirectory) {
  fs::create_directories(root_ + "/abs");
  std::string packet = root_ + "/HOSTILE.QWK";
  // The name field has 13 bytes, too few for a full path below root_. Its first five characters
  // plus "/A.TX" make ten, which fit with a closing zero. The bytes 1A 00 end the archive.
  write_file(packet, arc_member("../ESC.TXT", "up") + arc_member(root_.substr(0, 5) + "/A.TX", "ab") +
                         arc_member("OK.TXT", "ok") + std::string("\x1A\x00", 2));
  int method = 0;
  testing::internal::CaptureStderr();
  Unpack(cfg_, packet.c_str(), &method);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(METHOD_ARC, method);
  EXPECT_FALSE(fs::exists(root_ + "/ESC.TXT"));
  EXPECT_FALSE(fs::exists(root_.substr(0, 5) + "/A.TX"));
}

// The operations on Var: the built-in configuration packs and unpacks with
// the Debian programs, and the current directory ends as Directory.
TEST_F(RealPackers, BuiltInConfigurationThroughVar) {
  std::memset(&Var, 0, sizeof Var);
  ASSERT_EQ(0, platform::change_directory(root_));  // home must fit the fields
  ASSERT_TRUE(Cheat_Config(Var));
  // Set after Cheat_Config so that the test's own directories are the ones in force.
  ASSERT_TRUE(config::set_text(Var.Work_Directory, work_));
  ASSERT_TRUE(config::set_text(Var.Directory, home_ + "/"));
  fs::create_directories(work_);
  write_file(work_ + "MYBBS.MSG", "reply text");
  const std::string rep = root_ + "/MYBBS.REP";

  testing::internal::CaptureStderr();
  EXPECT_EQ(0, Pack(rep.c_str(), METHOD_ZIP, "*.*"));
  EXPECT_EQ(home_, cwd());
  // Removed so that MYBBS.MSG can only come back out of the archive.
  fs::remove_all(work_);
  int method = 0;
  // Pack ended in Directory; moving to root_ shows that Unpack returns to its caller's directory
  // instead.
  ASSERT_EQ(0, platform::change_directory(root_));
  EXPECT_EQ(0, Unpack(rep.c_str(), &method));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(METHOD_ZIP, method);
  EXPECT_EQ(root_, cwd());
  EXPECT_EQ("reply text", slurp(work_ + "MYBBS.MSG"));
}

TEST_F(Archiving, SpawnThroughVarReplacesTemplateVariables) {
  std::memset(&Var, 0, sizeof Var);
  ASSERT_TRUE(config::set_text(Var.SK_Directory, "/home/sk/"));
  ASSERT_TRUE(config::set_text(Var.Directory, home_ + "/"));
  recording_script("rec");
  // This overload takes its settings from Var. The cleared Var makes @CONFNUM@ 0, and @SKDIR@ is
  // replaced inside a word.
  EXPECT_EQ(0, Spawn("rec @SKDIR@X.REP @CONFNUM@", 1));
  EXPECT_EQ("/home/sk/X.REP\n0\n", args_of("rec"));
}
