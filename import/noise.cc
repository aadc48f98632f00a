// The noise filter: reading the rules and testing a message against them.
#include "import/noise.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <new>

#include "import/control.h"
#include "util/paths.h"

namespace import {

namespace {

// Turns rule lines into a list and answers whether a message hits one of them. Both load paths,
// from a file or from a string, end in the same line loop, which hands each line to the parser and
// appends what it accepts. The test afterwards only reads that list, so rules must be loaded
// before messages are checked.
constexpr size_t kRuleLineBuffer = 255;

const struct {
  const char* name;
  Noise_Field field;
} kFieldNames[] = {{"TO", Noise_Field::To},
                   {"FROM", Noise_Field::From},
                   {"SUBJ", Noise_Field::Subj},
                   {"TEXT", Noise_Field::Text},
                   {"ALL", Noise_Field::All}};

// True when text contains pattern, case ignored.
bool Contains_Nocase(const char* text, const char* pattern) {
  const size_t n = std::strlen(pattern);
  if (n == 0) return true;
  // The casts keep characters above 127, common in code page 437, from reaching tolower as
  // negative values, which is undefined.
  const unsigned char first = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(pattern[0])));
  for (const char* p = text; *p != '\0'; ++p) {
    if (std::tolower(static_cast<unsigned char>(*p)) == first && strncasecmp(p, pattern, n) == 0) return true;
  }
  return false;
}

}  // namespace

// One index moves through the line, shared by both lambdas. On false, the caller's rule is left
// untouched.
bool Parse_Noise_Rule(const std::string& line, NoiseRule* rule) {
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < line.size() && line[i] == ' ') ++i;
  };
  auto token = [&] {
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    return line.substr(start, i - start);
  };
  skip_blanks();
  const std::string number = token();
  skip_blanks();
  const std::string field = token();
  if (field.empty()) return false;
  // Only one blank is dropped: "5 SUBJ  Sale" with two blanks gives the pattern " Sale". When the
  // line ends at the field, i equals its size and substr yields an empty pattern.
  if (i < line.size()) ++i;  // the one blank behind the field name
  *rule = NoiseRule{};
  rule->conference = static_cast<int16_t>(Decimal_Value(number));
  for (const auto& f : kFieldNames) {
    // An unknown word matches no entry, so the field keeps its default, To.
    if (strcasecmp(field.c_str(), f.name) == 0) rule->field = f.field;
  }
  const std::string pattern = line.substr(i, kNoisePatternMax);
  std::memcpy(rule->pattern, pattern.data(), pattern.size());
  rule->pattern[pattern.size()] = '\0';
  return true;
}

void Noise_Filter::Load(TextFile& lines) {
  rules_.clear();
  std::string line;
  while (fgets_n(&line, kRuleLineBuffer, lines) == 0) {
    NoiseRule rule;
    if (!Parse_Noise_Rule(line, &rule)) continue;
    try {
      rules_.push_back(rule);
    } catch (const std::bad_alloc&) {
      // no room for this rule: the filter goes on without it
    }
  }
}

void Noise_Filter::Load_Text(const std::string& text) {
  TextFile lines{text};
  Load(lines);
}

int Noise_Filter::LoadNoiseFilter(const std::string& path) {
  TextFile lines;
  if (lines.open(path) != 0) return -1;
  Load(lines);
  return 0;
}

// The four strings must be terminated and not null. The result doesn't depend on rule order, since
// one hit is enough.
int Noise_Filter::IsNoise(uint16_t conference, const char* to, const char* from, const char* subj,
                          const char* text) const {
  // Rule numbers are signed: 40000 is written as such and read as -25536,
  // which is conference 40000 again as a 16-bit value.
  const Noise_Field passes[] = {Noise_Field::To, Noise_Field::From, Noise_Field::Subj, Noise_Field::Text};
  const char* values[] = {to, from, subj, text};
  for (size_t p = 0; p < 4; ++p) {
    for (const NoiseRule& r : rules_) {
      if (static_cast<uint16_t>(r.conference) != conference) continue;
      // An ALL rule takes part in each pass, so with an empty pattern it hits every message of its
      // conference in the text pass.
      if (r.field != passes[p] && r.field != Noise_Field::All) continue;
      const bool match = passes[p] == Noise_Field::Text ? Contains_Nocase(values[p], r.pattern)
                                                        : strcasecmp(values[p], r.pattern) == 0;
      if (match) return 1;
    }
  }
  return 0;
}

}  // namespace import
