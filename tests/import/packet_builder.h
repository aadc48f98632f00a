// Builds the files of a small QWK mail packet for tests: CONTROL.DAT,
// MESSAGES.DAT and the index files, with qwk/format.h, and any further files
// given.  The files come back as name -> contents, to be written into a work
// directory or zipped; as systems of today may, a packet can name its files
// in lower case and its index files with another zero padding.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "qwk/format.h"

namespace packet_test {

struct Message {
  uint16_t conference = 1;
  long number = 1;
  char status = ' ';
  std::string to = "ALL";
  std::string from = "A SENDER";
  std::string subject = "A subject";
  std::string date = "06-22-93";
  std::string time = "14:30";
  long refer = 0;
  std::string text = "Hello\n";  // lines ended by '\n'
  uint8_t read = qwk::kActive;
  std::string blocks;            // the Blocks field as written; empty: the true count
  bool ext_conf_blank = false;   // ExtConf a blank, as small packets often have
};

// Byte offset in MESSAGES.DAT of the message whose header block is record.
inline int64_t Offset_Of(size_t record) { return static_cast<int64_t>(record - 1) * qwk::kBlockSize; }

class Packet_Builder {
 public:
  std::string bbs_id = "TEST";
  std::string user = "JOHN DOE";
  std::vector<std::string> user_info;  // empty: no trailer values at all
  std::string welcome = "HELLO", news = "NEWS", goodbye = "GOODBYE";  // trailer names
  int index_digits = 3;       // zero padding of the index file names
  bool lower_case = false;    // every file name in lower case
  std::map<std::string, std::string> extra;  // further files (HEADERS.DAT, news ...)

  Packet_Builder() { dat_ = qwk::Encode_Text("Produced by the packet builder"); }

  Packet_Builder& conference(uint16_t number, const std::string& name) {
    conferences_.push_back({number, name});
    return *this;
  }

  // Appends a message to MESSAGES.DAT; returns the record number of its
  // header block.  It is listed in its conference's index file unless
  // index is false, and in PERSONAL.NDX when personal is true.
  size_t add(const Message& m, bool index = true, bool personal = false) {
    const size_t record = dat_.size() / qwk::kBlockSize + 1;
    const std::string text = qwk::Encode_Text(m.text);
    qwk::PCB12_Header h;
    std::memset(&h, ' ', sizeof h);
    h.Status = m.status;
    qwk::Put_Field(h.MsgNumber, std::to_string(m.number));
    qwk::Put_Field(h.Date, m.date);
    qwk::Put_Field(h.Time, m.time);
    qwk::Put_Field(h.To, m.to);
    qwk::Put_Field(h.From, m.from);
    qwk::Put_Field(h.Subj, m.subject);
    qwk::Put_Field(h.Refer, m.refer ? std::to_string(m.refer) : "");
    qwk::Put_Field(h.Blocks, m.blocks.empty() ? std::to_string(1 + text.size() / qwk::kBlockSize) : m.blocks);
    h.Read = m.read;
    h.Conf = static_cast<uint8_t>(m.conference);
    h.ExtConf = m.ext_conf_blank ? ' ' : static_cast<uint8_t>(m.conference >> 8);
    dat_.append(reinterpret_cast<const char*>(&h), sizeof h);
    dat_ += text;
    if (index) entry(index_name(m.conference), record, m.conference);
    if (personal) entry("PERSONAL.NDX", record, m.conference);
    return record;
  }

  // The index file name of a conference, with this packet's zero padding.
  std::string index_name(uint16_t conference) const {
    char name[16];
    std::snprintf(name, sizeof name, "%0*u.NDX", index_digits, static_cast<unsigned>(conference));
    return name;
  }

  // Appends an entry pointing at record to an index file.
  void entry(const std::string& ndx, size_t record, uint16_t conference = 0) {
    uint8_t e[qwk::kNdxEntrySize];
    qwk::Uint_To_MBF(static_cast<uint32_t>(record), e);
    e[4] = static_cast<uint8_t>(conference);
    raw_entry(ndx, e);
  }
  void raw_entry(const std::string& ndx, const uint8_t (&e)[qwk::kNdxEntrySize]) {
    ndx_[ndx].append(reinterpret_cast<const char*>(e), sizeof e);
  }
  // Raw bytes appended to MESSAGES.DAT (a damaged message).
  size_t append_raw(const std::string& bytes) {
    const size_t record = dat_.size() / qwk::kBlockSize + 1;
    dat_ += bytes;
    return record;
  }

  std::string control_dat() const {
    std::vector<std::string> lines = {"Test BBS", "Town", "555-0100", "THE SYSOP", "1," + bbs_id,
                                      "06-22-1993,14:30:00", user, "", "0", "0",
                                      std::to_string(static_cast<long>(conferences_.size()) - 1)};
    for (const auto& c : conferences_) {
      lines.push_back(std::to_string(c.first));
      lines.push_back(c.second);
    }
    lines.insert(lines.end(), {welcome, news, goodbye, "0"});
    if (!user_info.empty()) {
      lines.push_back(std::to_string(user_info.size()));
      lines.insert(lines.end(), user_info.begin(), user_info.end());
    }
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
  }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out = ndx_;
    out["CONTROL.DAT"] = control_dat();
    out["MESSAGES.DAT"] = dat_;
    for (const auto& [name, data] : extra) out[name] = data;
    if (!lower_case) return out;
    std::map<std::string, std::string> lower;
    for (auto& [name, data] : out) {
      std::string n = name;
      std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
      lower[n] = std::move(data);
    }
    return lower;
  }

  // Writes the files into dir (which ends with '/'); false on failure.
  bool write(const std::string& dir) const {
    for (const auto& [name, data] : files()) {
      if (platform::write_file_atomic(dir + name, data.data(), data.size()) != 0) return false;
    }
    return true;
  }

  const std::string& messages_dat() const { return dat_; }

 private:
  std::string dat_;
  std::vector<std::pair<uint16_t, std::string>> conferences_;
  std::map<std::string, std::string> ndx_;
};

}  // namespace packet_test
