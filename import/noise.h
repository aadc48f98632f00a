// The noise filter of a BBS: rules, kept in <BBS id>.NZE in the home
// directory, naming per conference the senders, addressees, subjects or text
// fragments the user does not want to read.
//
// One rule per line (read in text mode, 254 characters a line at most):
//
//   <conference> <field> <pattern>
//
//   conference  decimal, signed 16 bits; matched against the packet's
//               conference number of the message
//   field       TO, FROM, SUBJ, TEXT or ALL, any case; another word is TO
//   pattern     the rest of the line after the one blank behind the field,
//               blanks included, at most 50 characters (longer ones are cut)
//
//   FIELD  MATCHES WHEN (case ignored)
//   TO     the addressee equals the pattern
//   FROM   the sender equals the pattern
//   SUBJ   the subject (after "RE:" is dropped) equals the pattern
//   TEXT   the text contains the pattern (an empty one is in every text)
//   ALL    any of the four
//
// Leading blanks and several blanks between number and field are skipped; a
// line without a field is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TextFile;

namespace import {

inline constexpr size_t kNoisePatternMax = 50;

enum class Noise_Field : uint8_t { To = 0, From = 1, Subj = 2, Text = 3, All = 4 };

struct NoiseRule {
  int16_t conference = 0;
  Noise_Field field = Noise_Field::To;
  char pattern[kNoisePatternMax + 1] = {};
};

class Noise_Filter {
 public:
  // Reads the rules of the file at path (replacing any loaded before).  -1
  // when the file cannot be opened (no filtering then), else 0.
  int LoadNoiseFilter(const std::string& path);
  // Reads the rules from the text of a filter file.
  void Load_Text(const std::string& text);

  // 1 when a rule of the conference matches the message, else 0.
  int IsNoise(uint16_t conference, const char* to, const char* from, const char* subj, const char* text) const;

  const std::vector<NoiseRule>& rules() const { return rules_; }

 private:
  void Load(TextFile& lines);

  std::vector<NoiseRule> rules_;  // in file order
};

// One rule line; false when it holds no field name.
bool Parse_Noise_Rule(const std::string& line, NoiseRule* rule);

}  // namespace import
