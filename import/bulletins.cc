// Bulletins, news file and new-files listing kept in the BBS's directory,
// and the file copy routine.
#include "import/bulletins.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <new>
#include <vector>

#include "import/control.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/tempfile.h"
#include "ui/dialogs.h"

namespace import {

namespace {

constexpr size_t kMaxCopyBuffer = 32767;
constexpr size_t kBufferStep = 1024;
constexpr char kBulletinPattern[] = "BLT-*.*";
constexpr char kNewsTarget[] = "NEWS.SK2";
constexpr char kNewFiles[] = "NEWFILES.DAT";
constexpr char kNewFilesTarget[] = "NEWFILES.LST";

// The directory part of a path, with its trailing '/' ("" for a bare name).
std::string Directory_Of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The largest buffer up to want bytes that can be had, 1,024 bytes less at
// each try; empty when none of at least one byte can.
std::vector<char> Copy_Buffer(size_t want) {
  while (want > 0) {
    try {
      return std::vector<char>(want);
    } catch (const std::bad_alloc&) {
      want = want > kBufferStep ? want - kBufferStep : 0;
    }
  }
  return {};
}

// Copies the open source into the open target through buf: 0, or the copy
// result of the failing side.
int Copy_Bytes(platform::File& in, platform::File& out, std::vector<char>& buf) {
  for (;;) {
    size_t got = 0;
    if (in.read(buf.data(), buf.size(), &got) != 0) return kCopySourceUnreadable;
    if (got == 0) return kCopyDone;
    size_t put = 0;
    if (out.write(buf.data(), got, &put) != 0 || put != got) return kCopyTargetUnwritable;
  }
}

}  // namespace

int CopyFile(const std::string& source, const std::string& target, int overwrite) {
  const bool target_exists = platform::file_exists(target);
  std::time_t target_time = 0;
  if (target_exists && platform::file_mtime(target, &target_time) != 0) return kCopyNotFound;
  if (target_exists && overwrite == kCopyKeepExisting) return kCopyTargetKept;

  std::time_t source_time = 0;
  if (!platform::file_exists(source) || platform::file_mtime(source, &source_time) != 0) return kCopyNotFound;
  if (target_exists && target_time >= source_time) return kCopyTargetKept;

  platform::File in;
  if (in.open(source, platform::OpenMode::Read) != 0) return kCopySourceUnreadable;
  const std::string dir = Directory_Of(target);
  std::string temp_name;
  if (platform::create_temp_file(dir, "copy", ".tmp", &temp_name) != 0) return kCopyTargetUnwritable;
  const std::string temp = dir + temp_name;
  platform::File out;
  if (out.open(temp, platform::OpenMode::CreateTruncate) != 0) {
    platform::remove_file(temp);
    return kCopyTargetUnwritable;
  }

  int64_t length = 0;
  in.length(&length);
  std::vector<char> buf = Copy_Buffer(static_cast<size_t>(std::min<int64_t>(length, kMaxCopyBuffer)));
  int result = buf.empty() ? kCopyNoBuffer : Copy_Bytes(in, out, buf);
  if (out.close() != 0 && result == kCopyDone) result = kCopyTargetUnwritable;
  in.close();
  // Without a buffer the target is left created and empty, as it would be
  // after a truncating open; a failed transfer leaves the target untouched.
  if (result == kCopyDone || result == kCopyNoBuffer) {
    if (result == kCopyDone) platform::set_file_time(temp, source_time);
    if (platform::rename_file(temp, target) == 0) return result;
    result = kCopyTargetUnwritable;
  }
  platform::remove_file(temp);
  return result;
}

bool Safe_Packet_Name(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
  });
}

std::string Bulletin_Target_Name(const std::string& bulletin) {
  std::string name = bulletin;
  for (char& c : name) {
    if (c == '.') c = '-';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name + ".BLT";
}

void Copy_Bulletins(const std::string& work_dir, const std::string& bbs_dir, const std::string& news_name,
                    BBS_Config* bbs) {
  platform::make_directory(bbs_dir);  // a directory removed by hand comes back

  std::vector<std::string> bulletins;
  platform::list_files(work_dir, kBulletinPattern, &bulletins);
  if (!bulletins.empty()) Status(" Copying bulletins ...", 0);
  for (const std::string& name : bulletins) {
    if (!Safe_Packet_Name(name)) continue;
    if (CopyFile(platform::join_path(work_dir, name), bbs_dir + Bulletin_Target_Name(name), kCopyReplaceOlder) ==
        kCopyDone) {
      bbs->set_NewBulletins(1);
    }
  }

  const std::string news = Trim(news_name);
  std::string source;
  if (Safe_Packet_Name(news) && platform::find_file_nocase(work_dir, news, &source) == 0 &&
      platform::file_exists(source)) {
    Status(" Copying the News file ...", 0);
    if (CopyFile(source, bbs_dir + kNewsTarget, kCopyReplaceOlder) == kCopyDone) bbs->set_NewNews(1);
  }

  if (platform::find_file_nocase(work_dir, kNewFiles, &source) == 0 && platform::file_exists(source)) {
    Status(" Copying the New Files Listing ...", 0);
    if (CopyFile(source, bbs_dir + kNewFilesTarget, kCopyReplaceOlder) == kCopyDone) bbs->set_NewFiles(1);
  }
}

}  // namespace import
