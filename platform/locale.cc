// Date and time style from the environment's locale (nl_langinfo_l on a
// locale object made for LC_TIME, so the process locale stays "C").
#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace {

// Expands the composite conversions into their parts.
std::string expand(const std::string& f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      char c = f[i + 1];
      if (c == 'D') { out += "%m/%d/%y"; ++i; continue; }
      if (c == 'F') { out += "%Y-%m-%d"; ++i; continue; }
      if (c == 'T') { out += "%H:%M:%S"; ++i; continue; }
      if (c == 'R') { out += "%H:%M"; ++i; continue; }
      if (c == 'r') { out += "%I:%M:%S %p"; ++i; continue; }
    }
    out += f[i];
  }
  return out;
}

// The conversion letter at a '%' (skipping flags such as '-', '0', 'E', 'O').
char conversion_at(const std::string& f, size_t* i) {
  size_t j = *i + 1;
  while (j < f.size() && (f[j] == '-' || f[j] == '_' || f[j] == '0' || f[j] == '^' || f[j] == '#' ||
                          f[j] == 'E' || f[j] == 'O'))
    ++j;
  *i = j;
  return j < f.size() ? f[j] : '\0';
}

}  // namespace

DateTimeStyle parse_date_time_style(const std::string& date_format, const std::string& time_format) {
  DateTimeStyle s;

  // Date: the order of day, month and year, and the character after the first part.
  std::string d = expand(date_format);
  std::string order;
  char sep = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    if (d[i] != '%') continue;
    char c = conversion_at(d, &i);
    char part = 0;
    if (c == 'd' || c == 'e') part = 'd';
    else if (c == 'm' || c == 'b' || c == 'B' || c == 'h') part = 'm';
    else if (c == 'y' || c == 'Y' || c == 'C' || c == 'G' || c == 'g') part = 'y';
    if (!part || order.find(part) != std::string::npos) continue;
    order += part;
    if (order.size() == 1 && i + 1 < d.size() && d[i + 1] != '%') sep = d[i + 1];
  }
  if (order.size() == 3) {
    if (order == "dmy") s.date_style = 1;
    else if (order == "ymd") s.date_style = 2;
    else s.date_style = 0;
    if (sep > ' ' && static_cast<unsigned char>(sep) < 0x80) s.date_sep = static_cast<unsigned char>(sep);
  }

  // Time: 24-hour when the hour is %H or %k, and the character after it.
  std::string t = expand(time_format);
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%') continue;
    char c = conversion_at(t, &i);
    if (c == 'H' || c == 'k' || c == 'I' || c == 'l') {
      s.time_style = (c == 'H' || c == 'k') ? 1 : 0;
      if (i + 1 < t.size() && t[i + 1] != '%' && t[i + 1] > ' ' && static_cast<unsigned char>(t[i + 1]) < 0x80)
        s.time_sep = static_cast<unsigned char>(t[i + 1]);
      break;
    }
  }
  return s;
}

DateTimeStyle locale_date_time_style() {
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return DateTimeStyle{};
  DateTimeStyle s = parse_date_time_style(nl_langinfo_l(D_FMT, loc), nl_langinfo_l(T_FMT, loc));
  freelocale(loc);
  return s;
}

}  // namespace platform
