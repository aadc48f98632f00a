// HEADERS.DAT: sections by message offset in either base, the keys taken and
// the rest ignored, values in code page 437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/extended_header.h"

namespace {

// Feeds small HEADERS.DAT texts to the loader and compares what it finds at given message offsets.
// A table row holds one file and its lookups, and Expect loads the file and checks them in turn.
// An empty string means the section exists but lacks that key, while a null recipient means find
// must return nothing.
struct Lookup {
  int64_t offset;
  const char *to, *from, *subject;  // nullptr: no section for the offset
};

// Headers are loaded afresh on every call, so neither sections nor the number base carry over from
// one case to the next. A failed ASSERT leaves only this function, and the remaining cases still
// run.
void Expect(const std::string& file, const std::vector<Lookup>& lookups) {
  import::Headers_Dat headers;
  TextFile lines(file);
  headers.load(lines);
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.offset);
    const import::Full_Header* h = headers.find(l.offset);
    if (l.to == nullptr) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->to, l.to);
    EXPECT_EQ(h->from, l.from);
    EXPECT_EQ(h->subject, l.subject);
  }
}

TEST(HeadersDat, SectionsAndKeys) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<Lookup> lookups;
  };
  // The base is not marked by letters: [80] alone is read as hexadecimal 128, yet [128] as
  // decimal. The offsets found are all multiples of 128, which 0x128 = 296 is not. In the UTF-8
  // case the euro sign has no place in code page 437 and becomes a question mark, while the lone
  // byte 0x82 is not valid UTF-8 and stays as it is.
  const Case cases[] = {
      {"hexadecimal offsets, the usual keys, others ignored",
       "[80]\r\nMessage-ID: <1@bbs>\r\nSender: Bartholomew Q. Featherstonehaugh III\r\n"
       "To: Johannes Maximilian Doe-Smithers\r\nSubject: A subject longer than twenty-five characters\r\n"
       "SenderNetAddr: 1:2/3\r\n\r\n[a00]\r\nTo: All\r\nWhenWritten: 20261216120000-0500\r\n",
       {{128, "Johannes Maximilian Doe-Smithers", "Bartholomew Q. Featherstonehaugh III",
         "A subject longer than twenty-five characters"},
        {2560, "All", "", ""},
        {80, nullptr, nullptr, nullptr}}},
      {"decimal offsets, keys in any case, = as separator",
       "[128]\nFROM=Ann\nsubject = Hi there\n[1280]\nrecipient: Bob\nAuthor: Cy\nSubj: Yo\n",
       {{128, "", "Ann", "Hi there"}, {1280, "Bob", "Cy", "Yo"}, {0x128, nullptr, nullptr, nullptr}}},
      {"0x marks hexadecimal in a decimal file", "[256]\nTo: A\n[0x200]\nTo: B\n",
       {{256, "A", "", ""}, {512, "B", "", ""}}},
      {"UTF-8 values in code page 437, trimmed", "[80]\nTo:   J\xC3\xBCrgen \xE2\x82\xAC  \nFrom: Ren\x82\n",
       {{128, "J\x81rgen ?", "Ren\x82", ""}}},
      {"first value wins, a repeated section adds what is missing", "[80]\nTo: A\nTo: B\n[80]\nFrom: C\nTo: D\n",
       {{128, "A", "C", ""}}},
      {"lines before any section and sections without a number ignored",
       "To: Stray\n[general]\nTo: X\n[80]\nSubject: S\n", {{128, "", "", "S"}}},
      {"a section without the keys gives nothing", "[80]\nMessage-ID: <x>\n", {{128, nullptr, nullptr, nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Expect(c.file, c.lookups);
  }
}

}  // namespace
