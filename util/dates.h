// Packed dates and times of the mail base, the BBS list and the
// configuration, and the text forms of dates and times in the user's style.
//
// Packed date (16 bits):   bits 0-4 day, 5-8 month, 9-15 year from 1900
//                          (reaches 127 = 2027).
// Packed time (16 bits):   hour * 2048 + minute * 32 + second; seconds are
//                          not halved, so 32 and more carry into the minute
//                          bits.  Readers decode hours and minutes only.
// Both are arithmetic sums modulo 65536; inputs are not checked.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Date and time style: 0 at start, set by dtinit and the configuration.
extern unsigned char _date_style;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
extern unsigned char _date_sep;    // between the parts of a date
extern unsigned char _time_style;  // 0 12-hour, 1 24-hour (not used by the texts below)
extern unsigned char _time_sep;    // between hours and minutes

// A year of 1990 or later is a full year; a smaller one is counted from 1900.
uint16_t Date_To_Unsigned(uint16_t year, uint16_t month, uint16_t day);
uint16_t Time_To_Unsigned(uint16_t hour, uint16_t minute, uint16_t second);
uint16_t SK2_GetDate();  // today, from the system clock
uint16_t SK2_GetTime();  // now, whole seconds
// The same from a given local time.
uint16_t Packed_Date_Of(const std::tm& t);
uint16_t Packed_Time_Of(const std::tm& t);

// The year field holds the year modulo 128 (2028 is stored as 0, as 1900
// was).  Every comparison and age reads it within a window of 128 years
// that ends kDateWindowAhead years after a reference year (normally this
// year), so December 2027 comes before January 2028.
constexpr int kDateWindowAhead = 20;
// This year from the system clock: the usual reference.
int Reference_Year();
// Full year of a packed date within the window around reference_year.
int Packed_Full_Year(uint16_t packed, int reference_year);
// Days since 1 January 1970 of a packed date read in that window (signed:
// an out-of-range day or month of a damaged record gives a wrong number,
// never a wrapped one).
long Packed_Day_Number(uint16_t packed, int reference_year);
// Negative, zero or positive as date a is before, on or after date b.
int Compare_Packed_Dates(uint16_t a, uint16_t b, int reference_year);
// Days from one packed date to another (negative when to is earlier).
long Packed_Days_Between(uint16_t from, uint16_t to, int reference_year);

inline unsigned SK2_GetDay(uint16_t d) { return d & 31u; }
inline unsigned SK2_GetMonth(uint16_t d) { return (d >> 5) & 15u; }
inline unsigned SK2_GetYear(uint16_t d) { return (d >> 9) & 127u; }
inline unsigned SK2_GetHours(uint16_t t) { return (t >> 11) & 31u; }
inline unsigned SK2_GetMinutes(uint16_t t) { return (t >> 5) & 63u; }

// Fills the four style bytes from the user's locale.
void dtinit();
// Sets _time_style when style != 0 and _time_sep when sep != 0.
void dtSetTime(unsigned char style, unsigned char sep);
// Sets _date_style and _date_sep as given.
void dtSetDate(unsigned char style, unsigned char sep);

// "%02d<sep>%02d<sep>%02d" in the date style; a year above 1900 is reduced
// by 1900 and only its last two digits are printed (2026 gives 26).
std::string datefmt2(int year, int month, int day);
// Today's date by datefmt2.
std::string date2();
std::string date2_at(const std::tm& t);
// The time as 12-hour text: " 1:07pm", "12:05am", "12:30pm".
std::string time1();
std::string time1_at(const std::tm& t);
// Today's weekday name, "Sunday" .. "Saturday".
std::string Day_Of_Week();
std::string Day_Of_Week_at(const std::tm& t);
