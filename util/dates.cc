// Packed dates and times, the date and time style, and their text forms.
#include "util/dates.h"

#include <cstdio>

#include "platform/locale.h"
#include "platform/system.h"

// These four are shared by the formatters below and stay zero until dtinit or the setters run. A
// separator must be set before formatting, because a zero one would end the returned text early.
unsigned char _date_style = 0;
unsigned char _date_sep = 0;
unsigned char _time_style = 0;
unsigned char _time_sep = 0;

uint16_t Date_To_Unsigned(uint16_t year, uint16_t month, uint16_t day) {
  // Accepts a full year or a count from 1900. 6 December 1993 packs as (93 << 9) + (12 << 5) + 6 =
  // 0xBB86. Month and day aren't masked, so values out of range would spill into the neighbouring
  // field.
  if (year >= 1990) year = static_cast<uint16_t>(year - 1900);
  // The year field keeps the year modulo 128: 2028 packs as 0, never
  // reaching past the top of the word.
  return static_cast<uint16_t>(((year & 127u) << 9) + (month << 5) + day);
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

namespace {

// Days since 1 January 1970 of a civil date (proleptic Gregorian), signed
// throughout.
long days_from_civil(long y, long m, long d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at its end.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years as well, which keeps yoe
  // within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // The fraction gives the days before each month counted from March: 0 for March, 31 for April,
  // 306 for January.
  const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146,097 days, and the last constant moves day zero to 1 January 1970.
  return era * 146097 + doe - 719468;
}

}  // namespace

int Reference_Year() { return platform::local_now().tm_year + 1900; }

int Packed_Full_Year(uint16_t packed, int reference_year) {
  const int last = reference_year + kDateWindowAhead;
  const int field = static_cast<int>(SK2_GetYear(packed));
  // The latest year not after the window's end whose count from 1900 is
  // the field modulo 128.
  const int last_field = ((last - 1900) % 128 + 128) % 128;
  // Steps back 0 to 127 years from the window's end, so each field value gives exactly one year.
  // If last is 2030, last_field is 2: field 93 steps back 37 years to 1993, and field 1 steps back
  // one to 2029.
  return last - ((last_field - field + 128) % 128);
}

long Packed_Day_Number(uint16_t packed, int reference_year) {
  return days_from_civil(Packed_Full_Year(packed, reference_year), SK2_GetMonth(packed), SK2_GetDay(packed));
}

// Comparing the packed words directly would fail where the year field wraps, as 2028 packs as 0
// and would sort before 1993. Full years are therefore compared first.
int Compare_Packed_Dates(uint16_t a, uint16_t b, int reference_year) {
  const int ya = Packed_Full_Year(a, reference_year), yb = Packed_Full_Year(b, reference_year);
  if (ya != yb) return ya < yb ? -1 : 1;
  const unsigned ra = a & 0x1FFu, rb = b & 0x1FFu;  // month and day in their bit order
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

long Packed_Days_Between(uint16_t from, uint16_t to, int reference_year) {
  // Positive when to is the later date. Both are resolved with the same reference year, so they
  // share one window.
  return Packed_Day_Number(to, reference_year) - Packed_Day_Number(from, reference_year);
}

// Overwrites all four settings, so it has to run before dtSetTime or dtSetDate for their choices
// to last.
void dtinit() {
  platform::DateTimeStyle s = platform::locale_date_time_style();
  _date_style = s.date_style;
  _date_sep = s.date_sep;
  _time_style = s.time_style;
  _time_sep = s.time_sep;
}

void dtSetTime(unsigned char style, unsigned char sep) {
  // Zero means keep the current value here. dtSetDate stores zero as given, since date style 0 is
  // a real choice, month first.
  if (style != 0) _time_style = style;
  if (sep != 0) _time_sep = sep;
}

void dtSetDate(unsigned char style, unsigned char sep) {
  _date_style = style;
  _date_sep = sep;
}

std::string datefmt2(int year, int month, int day) {
  // 2005 becomes 105 and then 5, printed as "05"; a tm_year of 105 gives the same result.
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
  // Midnight is shown as 12am. Hours below 10 are padded with a blank, so with ':' as the
  // separator 15:05 becomes " 3:05pm".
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
  // A weekday outside 0 to 6 gives an empty text instead of an index past the table.
  return (t.tm_wday >= 0 && t.tm_wday < 7) ? kNames[t.tm_wday] : "";
}
std::string Day_Of_Week() { return Day_Of_Week_at(platform::local_now()); }
