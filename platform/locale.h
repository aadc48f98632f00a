// The user's date and time style, as the locale of the environment gives it
// (LC_ALL, LC_TIME, LANG), without changing the process's own locale.
#pragma once

#include <string>

namespace platform {

struct DateTimeStyle {
  unsigned char date_style = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  unsigned char date_sep = '/';  // between the parts of a date
  unsigned char time_style = 0;  // 0 12-hour clock, 1 24-hour clock
  unsigned char time_sep = ':';  // between hours and minutes
};

// Style from strftime formats such as "%d.%m.%Y" and "%H:%M:%S"; fields that
// cannot be told from them keep the defaults above.
DateTimeStyle parse_date_time_style(const std::string& date_format, const std::string& time_format);

// The style of the environment's locale (the defaults when it has none).
DateTimeStyle locale_date_time_style();

}  // namespace platform
