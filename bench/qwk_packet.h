// The generated QWK packet of the import benchmarks: messages of 200..3,000
// bytes of text in 20 conferences of BBS "BENCH", names and subjects as
// people write them.  Message i is the same every time it is asked for (its
// number is 1000 + i), so a packet of new messages for a mail base of n
// messages is messages n, n + 1, ...
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qwk/format.h"

namespace bench_packet {

// Builds test QWK packets from nothing but message numbers. message() turns an index into one
// message through a random engine of its own, and make_packet() lays a run of such messages out as
// blocks in MESSAGES.DAT, collects an index per conference on the way, and has zip pack the
// result. The count of blocks written so far ties the two together, since each index entry is
// taken from it just before its message is written.
inline constexpr int kConferences = 20;
inline constexpr char kUser[] = "JOHN DOE";

// pick() takes an entry by remainder of the list's length, so adding or reordering entries here
// changes the content of existing message numbers, while scale_bench reuses bases and packets it
// made earlier.
inline const char* const kFirst[] = {"JOHN",  "MARY",   "ROBERT", "LINDA",  "MICHAEL", "BARBARA", "DAVID", "SUSAN",
                                     "JAMES", "KAREN",  "PAUL",   "NANCY",  "MARK",    "BETTY",   "GEORGE", "HELEN",
                                     "KEVIN", "SANDRA", "BRIAN",  "DONNA",  "RONALD",  "CAROL",   "EDWARD", "RUTH"};
inline const char* const kLast[] = {"SMITH",  "JOHNSON", "WILLIAMS", "BROWN",  "JONES",  "MILLER", "DAVIS",   "WILSON",
                                    "ANDERSON", "TAYLOR", "THOMAS",  "MOORE",  "MARTIN", "JACKSON", "THOMPSON", "WHITE",
                                    "HARRIS", "CLARK",   "LEWIS",    "ROBINSON", "WALKER", "YOUNG", "ALLEN", "KING"};
inline const char* const kTopics[] = {"modem settings", "new BBS software", "2400 baud", "file transfer protocols",
                                      "the sysop meeting", "door games", "Turbo Pascal", "QWK readers", "hard disk prices",
                                      "echomail rules", "the weekend", "printer drivers", "a virus warning", "ANSI art",
                                      "memory managers", "sound cards", "the user list", "upload ratios"};
inline const char* const kWords[] = {"the", "modem", "board", "message", "reply", "file", "upload", "download", "sysop",
                                     "echo", "network", "night", "call", "phone", "line", "speed", "packet", "reader",
                                     "conference", "software", "version", "disk", "memory", "screen", "works", "fine",
                                     "never", "again", "thanks", "question", "answer", "maybe", "tomorrow", "weekend"};

template <size_t N>
inline const char* pick(std::mt19937& rng, const char* const (&list)[N]) {
  return list[rng() % N];
}

// Message i of the packet, the same every time it is asked for.
struct Msg {
  uint16_t conference;
  long number;
  std::string to, from, subject, text;  // text lines end with '\n'
};

inline Msg message(long i) {
  // Seeding from i alone makes a message independent of which others were generated before it. The
  // unsigned product wraps: i = 0 gives seed 7, i = 1 gives 2654435768.
  std::mt19937 rng(static_cast<unsigned>(i) * 2654435761u + 7);
  Msg m;
  m.conference = static_cast<uint16_t>(rng() % kConferences);
  m.number = 1000 + i;
  // One message in 40 goes to the packet's user, and a third of the others to ALL. The number of
  // draws differs by branch, so a change here also shifts the author, subject and text that
  // follow.
  m.to = rng() % 40 == 0 ? kUser : rng() % 3 == 0 ? "ALL" : std::string(pick(rng, kFirst)) + " " + pick(rng, kLast);
  m.from = std::string(pick(rng, kFirst)) + " " + pick(rng, kLast);
  m.subject = (rng() % 2 ? "RE: " : "") + std::string(pick(rng, kTopics));
  const size_t len = 200 + rng() % 2801;
  std::string line;
  while (m.text.size() < len) {
    const char* w = pick(rng, kWords);
    // The 1 is the joining space, so lines hold at most 72 characters: after 66, "modem" still
    // fits (72), but "thanks" makes 73 and starts the next line.
    if (line.size() + std::strlen(w) + 1 > 72) {
      m.text += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += w;
  }
  // The loop adds whole lines until len is reached, so the text is cut to len - 1 and the newline
  // brings it to exactly len bytes, 200 to 3,000.
  m.text.resize(len - 1);
  m.text += "\n";
  return m;
}

inline bool write_file(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first so that the file is closed even after a short write; it also reports errors
  // in flushing buffered data.
  return std::fclose(f) == 0 && ok;
}

// Writes CONTROL.DAT, MESSAGES.DAT and the index files of messages first ..
// first + count - 1 into dir and zips them into packet.
inline bool make_packet(long first, long count, const std::string& dir, const std::string& packet) {
  std::string control = "Bench BBS\r\nSpringfield\r\n555-0100\r\nTHE SYSOP\r\n1,BENCH\r\n01-01-1994,12:00:00\r\n";
  // The last number is the highest conference number, 19, not the count of 20.
  control += std::string(kUser) + "\r\n\r\n0\r\n" + std::to_string(count) + "\r\n" +
             std::to_string(kConferences - 1) + "\r\n";
  for (int c = 0; c < kConferences; ++c) control += std::to_string(c) + "\r\nTopic " + std::to_string(c) + "\r\n";
  control += "HELLO\r\nNEWS\r\nGOODBYE\r\n0\r\n0\r\n";
  if (!write_file(dir + "/CONTROL.DAT", control)) return false;

  FILE* dat = std::fopen((dir + "/MESSAGES.DAT").c_str(), "wb");
  if (!dat) return false;
  std::string block = qwk::Encode_Text("Produced by import_bench");
  std::fwrite(block.data(), 1, block.size(), dat);
  // The opening text counts as one block.
  size_t blocks = 1;
  std::vector<std::string> ndx(kConferences);
  for (long i = first; i < first + count; ++i) {
    const Msg m = message(i);
    const std::string text = qwk::Encode_Text(m.text);
    qwk::PCB12_Header h;
    std::memset(&h, ' ', sizeof h);
    qwk::Put_Field(h.MsgNumber, std::to_string(m.number));
    qwk::Put_Field(h.Date, "01-01-94");
    qwk::Put_Field(h.Time, "12:00");
    qwk::Put_Field(h.To, m.to);
    qwk::Put_Field(h.From, m.from);
    qwk::Put_Field(h.Subj, m.subject);
    // The header counts as a block too: a text of 5 blocks gives 6.
    qwk::Put_Field(h.Blocks, std::to_string(1 + text.size() / qwk::kBlockSize));
    h.Read = qwk::kActive;
    h.Conf = static_cast<uint8_t>(m.conference);
    // Set explicitly, as the memset above left spaces here.
    h.ExtConf = 0;
    uint8_t e[qwk::kNdxEntrySize];
    // Block numbers start at 1 and point at the header: the first message is at 2, and if it has 5
    // text blocks, the second is at 8.
    qwk::Uint_To_MBF(static_cast<uint32_t>(blocks + 1), e);
    e[4] = static_cast<uint8_t>(m.conference);
    ndx[m.conference].append(reinterpret_cast<const char*>(e), sizeof e);
    std::fwrite(&h, 1, sizeof h, dat);
    std::fwrite(text.data(), 1, text.size(), dat);
    blocks += 1 + text.size() / qwk::kBlockSize;
  }
  // Closing flushes the data before zip reads the file.
  if (std::fclose(dat) != 0) return false;
  std::vector<std::string> cmd = {"zip", "-j", "-q", "-1", packet, dir + "/CONTROL.DAT", dir + "/MESSAGES.DAT"};
  for (int c = 0; c < kConferences; ++c) {
    const std::string name = dir + "/" + qwk::Ndx_File_Name(static_cast<unsigned>(c));
    // A conference without messages still gets its index file, an empty one.
    if (!write_file(name, ndx[c])) return false;
    cmd.push_back(name);
  }
  std::string line;
  for (const auto& a : cmd) line += a + " ";
  return std::system(line.c_str()) == 0;
}

}  // namespace bench_packet
