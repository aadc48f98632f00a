// The files library's store files and the NEWFILES.DAT import.
//
// NEWFILES.DAT, line by line (text mode, at most 254 characters a line):
//   starts with a non-blank and holds an upper-case .ZIP .ARC .LZH .ARJ .GIF
//   .EXE .TXT .ZOO .DWC or .PAK    -> a file line: the pending entry is
//                                     added, a new one parsed from the line
//   starts with a blank, only blanks -> the pending entry is added
//   starts with a blank, "Uploaded by:" -> uploader (after the line's ':')
//   starts with a blank, "|"       -> one more description line
//   (both only while an entry is pending; otherwise they are ignored)
//   anything else                  -> the pending entry is added
#include "import/files_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "import/control.h"
#include "mailbase/bridge.h"
#include "mailbase/errors.h"
#include "mailbase/message_fields.h"
#include "store/errors.h"
#include "ui/dialogs.h"
#include "util/dates.h"
#include "util/paths.h"

namespace import {

namespace {

// FILES: (offset, length, mode 2 = upper-cased).
const IsamKeySegment files_segments[2][2] = {
    {{0, 8, 2}, {9, 12, 2}},
    {{9, 12, 2}, {0, 0, 0}},
};
//   keyLength keyType duplicates nullKeyMode emptyChar segments
const IsamIndexDef files_indices[2] = {
    {20, 12, 0, 1, 0, 2, files_segments[0], "filesdb"},
    {16, 12, 1, 1, 0, 1, files_segments[1], "filename"},
};
const IsamKeySegment keyword_segments[1] = {{0, 31, 2}};
const IsamIndexDef keyword_indices[1] = {
    {35, 12, 1, 1, 0, 1, keyword_segments, "keywords"},
};

IsamFileDef Files_Def() {
  IsamFileDef def{};
  def.fileName = "FILES";
  def.fileNumber = -1;
  def.recordLength = kFileEntryFixed;
  def.dataExtent = 2048;
  def.dataMode = 5;
  def.indexCount = 2;
  def.indexExtent = 1024;
  def.indexMode = 1;
  def.indexes = files_indices;
  def.assignedFileNumber = -1;
  return def;
}

IsamFileDef Keywords_Def() {
  IsamFileDef def{};
  def.fileName = "KEYWORDS";
  def.fileNumber = -1;
  def.recordLength = sizeof(KeywordEntry);
  def.dataExtent = 2048;
  def.dataMode = 1;
  def.indexCount = 1;
  def.indexExtent = 1024;
  def.indexMode = 1;
  def.indexes = keyword_indices;
  def.assignedFileNumber = -1;
  return def;
}

constexpr size_t kListingLine = 255;
constexpr size_t kMaxFilename = sizeof(FileEntry::Filename) - 1;
constexpr size_t kMaxDateWord = 33;
constexpr size_t kMaxUploader = 45;
constexpr const char* kExtensions[] = {".ZIP", ".ARC", ".LZH", ".ARJ", ".GIF",
                                       ".EXE", ".TXT", ".ZOO", ".DWC", ".PAK"};

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of line from *pos on; *pos moves past it.
std::string Next_Word(const std::string& line, size_t* pos) {
  while (*pos < line.size() && Blank(line[*pos])) ++*pos;
  size_t start = *pos;
  while (*pos < line.size() && !Blank(line[*pos])) ++*pos;
  return line.substr(start, *pos - start);
}

void Set_Text(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

bool Is_File_Line(const std::string& line) {
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* ext) { return line.find(ext) != std::string::npos; });
}

// Every field after BBS back to zero.
void Clear_After_Bbs(FileEntry* entry) {
  std::memset(reinterpret_cast<char*>(entry) + sizeof entry->BBS, 0, sizeof *entry - sizeof entry->BBS);
}

void Add_Pending(FileEntry* entry) {
  SK2_Log("Adding file %s", entry->Filename);
  AddFileEntry(entry);
  Clear_After_Bbs(entry);
}

}  // namespace

IsamFileDef files_library = Files_Def();
IsamFileDef keywords_library = Keywords_Def();

void OpenFilesLibrary() {
  files_library = Files_Def();
  keywords_library = Keywords_Def();
  KBase_OpenFile(&files_library);
  KBase_OpenFile(&keywords_library);
}

int CloseFilesLibrary() {
  int result = 0;
  for (IsamFileDef* def : {&files_library, &keywords_library}) {
    if (def->assignedFileNumber >= 0 && KBase_CloseFile(def) != 0) result = -1;
  }
  return result;
}

int AddFileEntry(FileEntry* entry) {
  entry->DescLength = static_cast<uint16_t>(strnlen(entry->Description, kMaxDescription));
  int r = LKISAM(KB_LOCK_ENABLE);
  if (r == KB_OK) r = ADDVREC(files_library.assignedFileNumber, entry, kFileEntryFixed + entry->DescLength);
  LKISAM(KB_LOCK_FREE);
  if (r == KB_OK) return 0;
  SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(r));
  SK2_Log("Error adding entry to Files library error code %d on file %d", SK2_errno, isam_fil);
  if (r == KB_ERR_SEEK || r == KB_ERR_WRITE) SK2_errno = kErrDiskFull;
  if (SK2_errno != kErrKeyExists) Error();
  return -1;
}

int Find_File_Entry(const std::string& bbs, const std::string& filename, FileEntry* out) {
  if (files_library.assignedFileNumber < 0) return KB_ERR_NOT_ACTIVE;
  FileEntry probe{};
  Set_Text(probe.BBS, sizeof probe.BBS, bbs);
  Set_Text(probe.Filename, sizeof probe.Filename, filename);
  const int keyno = files_library.assignedFileNumber + kFilesIdxBbsName;
  uint8_t key[64] = {};
  if (frmkey(keyno, &probe, key, 0) == 0) return KB_ERR_NOT_FOUND;
  *out = FileEntry{};
  if (int r = EQLREC(keyno, key, out); r != KB_OK) return r;
  if (int r = REDVREC(files_library.assignedFileNumber, out, kFileEntryFixed + kMaxDescription); r != KB_OK) return r;
  out->Description[std::min<size_t>(out->DescLength, kMaxDescription)] = '\0';
  return 0;
}

void ParseFileLine(FileEntry* entry, const std::string& line) {
  size_t pos = 0;
  std::string name = Next_Word(line, &pos);
  Set_Text(entry->Filename, sizeof entry->Filename, name.substr(0, kMaxFilename));
  entry->Size = static_cast<int32_t>(Decimal_Value(Next_Word(line, &pos)));
  std::string date = Next_Word(line, &pos).substr(0, kMaxDateWord);
  if (date.empty()) return;

  std::string rest = Trim(line.substr(pos));
  auto first = std::find_if(rest.begin(), rest.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  rest.erase(rest.begin(), first);
  rest += "\x0A\x0D";
  Set_Text(entry->Description, sizeof entry->Description, rest);
  entry->DescLength = static_cast<uint16_t>(std::min(rest.size(), kMaxDescription));

  long part[3] = {0, 0, 0};  // month, day, year
  size_t start = 0;
  for (long& value : part) {
    if (start > date.size()) break;
    size_t end = date.find_first_of("-/", start);
    value = Decimal_Value(date.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? date.size() + 1 : end + 1;
  }
  entry->Date = Date_To_Unsigned(static_cast<uint16_t>(part[2]), static_cast<uint16_t>(part[0]),
                                 static_cast<uint16_t>(part[1]));
}

void ImportNewFiles(const std::string& path, const std::string& bbs_id) {
  TextFile listing;
  if (listing.open(path) != 0) return;
  FileEntry entry{};
  Set_Text(entry.BBS, sizeof entry.BBS, bbs_id.substr(0, sizeof entry.BBS - 1));
  bool pending = false;

  std::string line;
  while (fgets_n(&line, kListingLine, listing) == 0) {
    if (!line.empty() && line[0] == ' ') {
      const std::string text = Trim(line);
      if (text.empty()) {
        if (pending) Add_Pending(&entry);
        pending = false;
      } else if (!pending) {
        // Continues no entry (the entry ended, or its line was no file line):
        // its uploader or description must not go to the next file.
      } else if (text.find("Uploaded by:") != std::string::npos) {
        std::string who = text.substr(text.find(':') + 1).substr(0, kMaxUploader);
        Set_Text(entry.UploadedBy, sizeof entry.UploadedBy, Trim(who));
      } else if (size_t bar = text.find('|'); bar != std::string::npos) {
        const std::string more = Trim(text.substr(bar + 1));
        if (entry.DescLength + more.size() + 1 <= kMaxDescription) {
          std::memcpy(entry.Description + entry.DescLength, more.data(), more.size());
          entry.Description[entry.DescLength + more.size()] = '\x0A';
          entry.DescLength = static_cast<uint16_t>(entry.DescLength + more.size() + 1);
          entry.Description[entry.DescLength] = '\0';
        }
      }
      continue;
    }
    if (pending) Add_Pending(&entry);
    pending = false;
    if (Is_File_Line(line)) {
      pending = true;
      ParseFileLine(&entry, line);
    }
  }
  if (pending) Add_Pending(&entry);
}

}  // namespace import
