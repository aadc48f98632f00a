// Template variable replacement (see template_vars.h).
#include "config/template_vars.h"

#include <cctype>
#include <cstring>
#include <functional>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "util/dates.h"

// Expands the @...@ variables of a command line by walking a fixed table: all occurrences of one
// variable are replaced before the next is looked for, so a value that contains the name of a
// later variable is itself expanded. A value is computed only once its name has been found, and
// the globals below are read at that moment. The overload for a char buffer works on a string copy
// and writes back only a result that fits.
char ToFirst[46];
char ToLast[46];
char FromFirst[46];
char FromLast[46];
char ConfName[21];
int16_t ConfNumber;
char BBSID[9];

namespace {

bool is_upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only the text is folded to upper case, so name must already be in capitals, as the table's names
// are. Adding to i in the loop test, rather than subtracting the sizes, keeps a text shorter than
// the name from wrapping around.
size_t find_nocase(const std::string& text, const std::string& name, size_t from) {
  for (size_t i = from; i + name.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < name.size() && std::toupper(static_cast<unsigned char>(text[i + k])) == name[k]) ++k;
    if (k == name.size()) return i;
  }
  return std::string::npos;
}

// The time without the blank that pads one-digit hours.
std::string time_value() {
  std::string t = time1();
  size_t first = t.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : t.substr(first);
}

struct Variable {
  const char* name;
  std::function<std::string()> value;
  bool keeps_case;
};

}  // namespace

void ProcessVars(std::string& text) {
  if (text.find('@') == std::string::npos) return;
  const Variable vars[] = {
      {"@DAY@", [] { return Day_Of_Week(); }, false},
      {"@DATE@", [] { return date2(); }, false},
      {"@TIME@", [] { return time_value(); }, false},
      {"@SKDIR@", [] { return config::directory(Var.SK_Directory); }, true},
      {"@TOFIRST@", [] { return config::text(ToFirst); }, false},
      {"@TOLAST@", [] { return config::text(ToLast); }, false},
      {"@FROMFIRST@", [] { return config::text(FromFirst); }, false},
      {"@FROMLAST@", [] { return config::text(FromLast); }, false},
      {"@CONFNAME@", [] { return config::text(ConfName); }, false},
      {"@CONFNUM@", [] { return std::to_string(ConfNumber); }, false},
      {"@BBSID@", [] { return config::text(BBSID); }, false},
  };
  for (const Variable& v : vars) {
    const std::string name = v.name;
    size_t at = find_nocase(text, name, 0);
    if (at == std::string::npos) continue;
    std::string value = v.value();
    if (!v.keeps_case) value = lower(value);
    while (at != std::string::npos) {
      if (!v.keeps_case) {
        // Offset 0 is the '@', so offsets 1 and 2 are the first two letters; the shortest name,
        // "@DAY@", still has both. With FromFirst "ANN", "@FROMFIRST@" gives "ANN", "@Fromfirst@"
        // gives "Ann" and "@fromfirst@" gives "ann".
        if (is_upper(text[at + 2])) value = upper(value);
        else if (is_upper(text[at + 1]) && !value.empty())
          value[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
      }
      text.replace(at, name.size(), value);
      // Searching goes on after the value, so a value holding its own
      // variable's name cannot loop.
      at = find_nocase(text, name, at + value.size());
    }
  }
}

bool ProcessVars(char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  ProcessVars(s);
  // The terminator needs a byte too: with size 10, nine characters fit and ten do not. A buffer
  // with no zero in it is therefore refused, even when it holds no variable.
  if (s.size() >= size) return false;
  std::memcpy(text, s.c_str(), s.size() + 1);
  return true;
}
