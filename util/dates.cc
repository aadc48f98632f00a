// Packed dates and times, the date and time style, and their text forms.
#include "util/dates.h"

#include <cstdio>

#include "platform/locale.h"
#include "platform/system.h"

unsigned char _date_style = 0;
unsigned char _date_sep = 0;
unsigned char _time_style = 0;
unsigned char _time_sep = 0;

uint16_t Date_To_Unsigned(uint16_t year, uint16_t month, uint16_t day) {
  if (year >= 1990) year = static_cast<uint16_t>(year - 1900);
  return static_cast<uint16_t>((year << 9) + (month << 5) + day);
}

uint16_t Time_To_Unsigned(uint16_t hour, uint16_t minute, uint16_t second) {
  return static_cast<uint16_t>((hour << 11) + (minute << 5) + second);
}

uint16_t Packed_Date_Of(const std::tm& t) {
  return Date_To_Unsigned(static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                          static_cast<uint16_t>(t.tm_mday));
}

uint16_t Packed_Time_Of(const std::tm& t) {
  // A leap second (60) is counted as 59: whole seconds are 0-59.
  int sec = t.tm_sec > 59 ? 59 : t.tm_sec;
  return Time_To_Unsigned(static_cast<uint16_t>(t.tm_hour), static_cast<uint16_t>(t.tm_min),
                          static_cast<uint16_t>(sec));
}

uint16_t SK2_GetDate() { return Packed_Date_Of(platform::local_now()); }
uint16_t SK2_GetTime() { return Packed_Time_Of(platform::local_now()); }

void dtinit() {
  platform::DateTimeStyle s = platform::locale_date_time_style();
  _date_style = s.date_style;
  _date_sep = s.date_sep;
  _time_style = s.time_style;
  _time_sep = s.time_sep;
}

void dtSetTime(unsigned char style, unsigned char sep) {
  if (style != 0) _time_style = style;
  if (sep != 0) _time_sep = sep;
}

void dtSetDate(unsigned char style, unsigned char sep) {
  _date_style = style;
  _date_sep = sep;
}

std::string datefmt2(int year, int month, int day) {
  if (year > 1900) year -= 1900;
  // Two digits of the year: from 2000 on the count from 1900 has three.
  if (year >= 0) year %= 100;
  int a = month, b = day, c = year;
  if (_date_style == 1) {
    a = day;
    b = month;
  } else if (_date_style == 2) {
    a = year;
    b = month;
    c = day;
  }
  char out[48];
  std::snprintf(out, sizeof out, "%02d%c%02d%c%02d", a, _date_sep, b, _date_sep, c);
  return out;
}

std::string date2_at(const std::tm& t) { return datefmt2(t.tm_year, t.tm_mon + 1, t.tm_mday); }
std::string date2() { return date2_at(platform::local_now()); }

std::string time1_at(const std::tm& t) {
  unsigned h = static_cast<unsigned>(t.tm_hour);
  unsigned m = static_cast<unsigned>(t.tm_min);
  char out[32];
  if (h == 0)
    std::snprintf(out, sizeof out, "12%c%02uam", _time_sep, m);
  else if (h < 12)
    std::snprintf(out, sizeof out, "%2u%c%02uam", h, _time_sep, m);
  else if (h == 12)
    std::snprintf(out, sizeof out, "%2u%c%02upm", 12u, _time_sep, m);
  else
    std::snprintf(out, sizeof out, "%2u%c%02upm", h - 12, _time_sep, m);
  return out;
}
std::string time1() { return time1_at(platform::local_now()); }

std::string Day_Of_Week_at(const std::tm& t) {
  static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
  return (t.tm_wday >= 0 && t.tm_wday < 7) ? kNames[t.tm_wday] : "";
}
std::string Day_Of_Week() { return Day_Of_Week_at(platform::local_now()); }
