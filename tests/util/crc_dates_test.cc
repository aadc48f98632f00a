// CRC-16 byte order, packed dates and times, the date and time texts in
// each style, and the build stamp.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/locale.h"
#include "util/build_stamp.h"
#include "util/crc16.h"
#include "util/dates.h"

namespace {

TEST(Crc16, KnownValues) {
  struct Case {
    const char* data;
    uint16_t count;
    uint16_t init;
    uint16_t want;
  } cases[] = {
      {"abc", 3, 0, 0x1EE4},     // the byte enters after the table lookup
      {"\xE9", 1, 0, 0xFFE9},    // bytes from 0x80 are sign-extended
      {"", 0, 0x1234, 0x1234},   // nothing to do: the start value
      {"a", 1, 0, 0x0061},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(c.want, crc16(c.data, c.count, c.init));
  }
  EXPECT_EQ(0x1021, crc16_table[1]);
  EXPECT_EQ(0x1EF0, crc16_table[255]);
}

TEST(Crc16, ChainsAcrossCalls) {
  const char* text = "Going where no reader has ever gone before!";
  uint16_t whole = crc16(text, static_cast<uint16_t>(std::strlen(text)), 0);
  uint16_t first = crc16(text, 10, 0);
  EXPECT_EQ(whole, crc16(text + 10, static_cast<uint16_t>(std::strlen(text) - 10), first));
  EXPECT_EQ(whole, crc16_long(text, std::strlen(text), 0));
}

TEST(PackedDate, PackAndDecode) {
  struct Case {
    uint16_t y, m, d;
    uint16_t packed;
    unsigned year;
  } cases[] = {
      {1993, 6, 22, 47830, 93},  // full year
      {93, 6, 22, 47830, 93},    // already counted from 1900
      {2027, 12, 31, static_cast<uint16_t>((127 << 9) + (12 << 5) + 31), 127},
      {1990, 1, 1, static_cast<uint16_t>((90 << 9) + 32 + 1), 90},
      {1989, 1, 1, static_cast<uint16_t>((1989 << 9) + 32 + 1), (1989u & 127u)},  // not reduced
      // Past 2027 the year field wraps modulo 128 and leaves month and day alone.
      {2028, 1, 1, static_cast<uint16_t>((0 << 9) + 32 + 1), 0},
      {2030, 12, 31, static_cast<uint16_t>((2 << 9) + (12 << 5) + 31), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    uint16_t p = Date_To_Unsigned(c.y, c.m, c.d);
    EXPECT_EQ(c.packed, p);
    EXPECT_EQ(c.year, SK2_GetYear(p));
    EXPECT_EQ(c.m, SK2_GetMonth(p));
    EXPECT_EQ(c.d, SK2_GetDay(p));
  }
}

// The year field is read modulo 128 within the window that ends
// kDateWindowAhead years after the reference year.
TEST(PackedDate, FullYearAndOrderAcrossTheWrap) {
  const uint16_t dec2027 = Date_To_Unsigned(2027, 12, 31);
  const uint16_t jan2028 = Date_To_Unsigned(2028, 1, 1);
  struct Case {
    uint16_t date;
    int reference;
    int year;
  } years[] = {
      {Date_To_Unsigned(1993, 6, 22), 2026, 1993},
      {dec2027, 2026, 2027},
      {jan2028, 2026, 2028},
      {jan2028, 2027, 2028},
      {jan2028, 2060, 2028},
      {dec2027, 2060, 2027},
      {Date_To_Unsigned(2040, 3, 1), 2030, 2040},
      {Date_To_Unsigned(1993, 6, 22), 2110, 2121},  // before the window: read as the next round
      {Date_To_Unsigned(2050, 1, 1), 2026, 1922},   // past the window's end: the round before
  };
  for (const Case& c : years) {
    SCOPED_TRACE(testing::Message() << c.date << " around " << c.reference);
    EXPECT_EQ(Packed_Full_Year(c.date, c.reference), c.year);
  }

  struct Order {
    uint16_t a, b;
    int sign;
    long days;  // from a to b
  } orders[] = {
      {dec2027, jan2028, -1, 1},
      {jan2028, dec2027, 1, -1},
      {jan2028, jan2028, 0, 0},
      {Date_To_Unsigned(2027, 2, 1), Date_To_Unsigned(2028, 3, 1), -1, 394},  // 2028 is a leap year
      {Date_To_Unsigned(1999, 12, 31), Date_To_Unsigned(2029, 1, 1), -1, 10594},
      {Date_To_Unsigned(2028, 1, 2), Date_To_Unsigned(2028, 1, 1), 1, -1},
  };
  for (int reference : {2026, 2027, 2028, 2035}) {
    for (const Order& c : orders) {
      SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " around " << reference);
      const int sign = Compare_Packed_Dates(c.a, c.b, reference);
      EXPECT_EQ((sign > 0) - (sign < 0), c.sign);
      EXPECT_EQ(Packed_Days_Between(c.a, c.b, reference), c.days);
    }
  }
}

TEST(PackedTime, SecondsAreNotHalvedAndCarry) {
  uint16_t t = Time_To_Unsigned(10, 20, 45);
  EXPECT_EQ(21165, t);
  EXPECT_EQ(10u, SK2_GetHours(t));
  EXPECT_EQ(21u, SK2_GetMinutes(t));  // 45 seconds carried into the minutes
  EXPECT_EQ(Time_To_Unsigned(23, 59, 31), (23 << 11) + (59 << 5) + 31);
  std::tm tm{};
  tm.tm_hour = 13;
  tm.tm_min = 7;
  tm.tm_sec = 60;  // a leap second counts as 59
  EXPECT_EQ(Time_To_Unsigned(13, 7, 59), Packed_Time_Of(tm));
}

TEST(PackedDate, TodayFromClock) {
  uint16_t d = SK2_GetDate();
  EXPECT_GE(SK2_GetMonth(d), 1u);
  EXPECT_LE(SK2_GetMonth(d), 12u);
  EXPECT_GE(SK2_GetYear(d), 100u);  // from 2000 on
}

class DateText : public testing::Test {
 protected:
  void SetUp() override { saved_ = {_date_style, _date_sep, _time_style, _time_sep}; }
  void TearDown() override {
    _date_style = saved_[0];
    _date_sep = saved_[1];
    _time_style = saved_[2];
    _time_sep = saved_[3];
  }
  std::array<unsigned char, 4> saved_{};
};

TEST_F(DateText, DateStyles) {
  struct Case {
    unsigned char style, sep;
    int y, m, d;
    const char* want;
  } cases[] = {
      {0, '-', 93, 6, 22, "06-22-93"},
      {0, '-', 1993, 6, 22, "06-22-93"},
      {1, '.', 1993, 6, 2, "02.06.93"},
      {2, '/', 1993, 6, 2, "93/06/02"},
      {7, '/', 1993, 6, 2, "06/02/93"},   // unknown styles are month-day-year
      {0, '-', 100, 6, 22, "06-22-00"},   // the year keeps two digits from 2000 on
      {0, '-', 2026, 12, 16, "12-16-26"},
      {2, '-', 2005, 1, 9, "05-01-09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    dtSetDate(c.style, c.sep);
    EXPECT_EQ(c.want, datefmt2(c.y, c.m, c.d));
  }
  std::tm tm{};
  tm.tm_year = 93;
  tm.tm_mon = 5;
  tm.tm_mday = 22;
  dtSetDate(0, '-');
  EXPECT_EQ("06-22-93", date2_at(tm));
}

TEST_F(DateText, TwelveHourClock) {
  struct Case {
    int h, m;
    const char* want;
  } cases[] = {
      {0, 5, "12:05am"}, {12, 30, "12:30pm"}, {13, 7, " 1:07pm"},
      {9, 0, " 9:00am"}, {11, 59, "11:59am"}, {23, 59, "11:59pm"},
  };
  dtSetTime(1, ':');  // 24-hour style is ignored by the text
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::tm tm{};
    tm.tm_hour = c.h;
    tm.tm_min = c.m;
    EXPECT_EQ(c.want, time1_at(tm));
  }
}

TEST_F(DateText, SetTimeKeepsZeroArguments) {
  _time_style = 1;
  _time_sep = '.';
  dtSetTime(0, 0);
  EXPECT_EQ(1, _time_style);
  EXPECT_EQ('.', _time_sep);
  dtSetTime(0, ':');
  EXPECT_EQ(':', _time_sep);
  dtSetDate(0, 0);  // the date setter is unconditional
  EXPECT_EQ(0, _date_sep);
}

TEST(Weekday, Names) {
  const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) {
    std::tm tm{};
    tm.tm_wday = i;
    EXPECT_EQ(names[i], Day_Of_Week_at(tm));
  }
}

TEST(LocaleStyle, FromFormats) {
  struct Case {
    const char* date_fmt;
    const char* time_fmt;
    unsigned char date_style, date_sep, time_style, time_sep;
  } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", 0, '/', 1, ':'},   // C locale
      {"%d.%m.%Y", "%T", 1, '.', 1, ':'},         // German
      {"%Y-%m-%d", "%H.%M.%S", 2, '-', 1, '.'},   // ISO, Finnish-like time
      {"%D", "%r", 0, '/', 0, ':'},
      {"%F", "%I:%M:%S %p", 2, '-', 0, ':'},
      {"%e/%m/%Y", "%l:%M %p", 1, '/', 0, ':'},
      {"", "", 0, '/', 0, ':'},                   // nothing known: defaults
      {"%Y年%m月%d日", "%H时%M分%S秒", 2, '/', 1, ':'},  // non-ASCII separators are not taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date_fmt);
    platform::DateTimeStyle s = platform::parse_date_time_style(c.date_fmt, c.time_fmt);
    EXPECT_EQ(c.date_style, s.date_style);
    EXPECT_EQ(c.date_sep, s.date_sep);
    EXPECT_EQ(c.time_style, s.time_style);
    EXPECT_EQ(c.time_sep, s.time_sep);
  }
}

TEST_F(DateText, DtinitFillsEveryStyleByte) {
  _date_sep = 0;
  _time_sep = 0;
  dtinit();
  EXPECT_NE(0, _date_sep);
  EXPECT_NE(0, _time_sep);
  EXPECT_LE(_date_style, 2);
}

}  // namespace

namespace {

TEST(BuildStamp, TwoDigitDay) {
  EXPECT_EQ("Compiled on Jun 02 1993 at 14:05:09", CompileTime_Text("Jun  2 1993", "14:05:09"));
  EXPECT_EQ("Compiled on Dec 16 2026 at 00:00:00", CompileTime_Text("Dec 16 2026", "00:00:00"));
  EXPECT_EQ(35u, CompileTime_Text().size());
}

}  // namespace
