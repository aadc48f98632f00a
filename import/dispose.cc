// Packet disposal and the last-import stamp.
#include "import/dispose.h"

#include <cerrno>
#include <cstdio>

#include "import/bulletins.h"
#include "platform/dir.h"
#include "platform/file.h"

namespace import {

namespace {

// Splits a path into directory (with its trailing separator), base name and
// extension (with its dot).
void Split_Path(const std::string& path, std::string* dir, std::string* base, std::string* ext) {
  size_t slash = path.find_last_of('/');
  *dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  *base = dot == std::string::npos ? name : name.substr(0, dot);
  *ext = dot == std::string::npos ? std::string() : name.substr(dot);
}

// Renames from to to unless something already has the name to (a plain
// rename would replace it, and with it an older packet of the same day).
int Rename_Unless_Taken(const std::string& from, const std::string& to) {
  if (platform::file_exists(to) || platform::directory_exists(to)) return EEXIST;
  return platform::rename_file(from, to);
}

}  // namespace

std::string DatedPacketName(const std::string& packet, uint16_t date, int reference_year) {
  std::string dir, base, ext;
  Split_Path(packet, &dir, &base, &ext);
  // The year field counts from 1900 modulo 128 (2026 is 126, 2028 is 0):
  // the name carries the year's last two digits, as it did before 2000.
  const int year = Packed_Full_Year(date, reference_year) % 100;
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d%02u%02u", year, SK2_GetMonth(date), SK2_GetDay(date));
  return dir + base.substr(0, 2) + stamp + ext;
}

void DisposePacket(const std::string& packet, uint16_t date, unsigned dispose_mail,
                   const std::string& old_mail_dir) {
  switch (dispose_mail) {
    case 1:
      platform::remove_file(packet);
      break;
    case 2:
      Rename_Unless_Taken(packet, DatedPacketName(packet, date));
      break;
    case 3: {
      std::string target = old_mail_dir + platform::base_name(packet);
      if (CopyFile(packet, target, kCopyReplaceOlder) == kCopyDone) platform::remove_file(packet);
      break;
    }
    case 4: {
      std::string dated = DatedPacketName(packet, date);
      if (Rename_Unless_Taken(packet, dated) != 0) break;
      std::string target = old_mail_dir + platform::base_name(dated);
      int r = CopyFile(dated, target, kCopyKeepExisting);
      for (char digit = '0'; r == kCopyTargetKept && digit <= '9' && !target.empty(); ++digit) {
        target.back() = digit;
        r = CopyFile(dated, target, kCopyKeepExisting);
      }
      if (r == kCopyDone) platform::remove_file(dated);
      break;
    }
    default:
      break;  // 0 and unknown values: leave it
  }
}

uint16_t Packet_Date(int year_since_1900, int month, int day) {
  // The year field keeps the year modulo 128 (2028 is 0).
  return static_cast<uint16_t>(((year_since_1900 & 127) << 9) + (month << 5) + day);
}

uint16_t Packet_Time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) + (minute << 5) + second);
}

void Advance_Import_Stamp(uint16_t packet_date, uint16_t packet_time, uint16_t* last_date,
                          uint16_t* last_time, int reference_year) {
  // A stamp of 0 was never set: any packet is later than it.
  const int order = *last_date == 0 ? 1 : Compare_Packed_Dates(packet_date, *last_date, reference_year);
  if (order > 0) {
    *last_date = packet_date;
    *last_time = packet_time;
  }
  if (packet_date == *last_date && packet_time > *last_time) *last_time = packet_time;
}

unsigned New_Mail_Indicator(uint16_t total_msgs, uint16_t total_personal) {
  if (total_personal != 0) return 2;
  return total_msgs != 0 ? 1 : 0;
}

}  // namespace import
