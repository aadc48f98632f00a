// Tracking allocator with its MEMTRACK trace file (see memtrack.h).
#include "config/memtrack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/system.h"

namespace {

char g_source_line[128];
bool g_trace_started = false;  // the trace file has been created this run

// The trace file's name, or empty when tracking is off.
std::string trace_name() {
  auto v = platform::get_env("MEMTRACK");
  return v ? *v : std::string();
}

void cannot_open(const std::string& name) { std::fprintf(stderr, "\a\nCannot open %s\n\a", name.c_str()); }

// Blocks are named by their address as "%p" prints it.  The address is
// passed as a number: the block's contents are never looked at.
std::string address_text(uintptr_t p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", reinterpret_cast<void*>(p));
  return buf;
}

// Appends text to the trace; false when it cannot be opened.
bool append(const std::string& name, const std::string& text) {
  platform::File f;
  platform::OpenMode mode = g_trace_started ? platform::OpenMode::Append : platform::OpenMode::CreateTruncate;
  if (f.open(name, mode) != 0) return false;
  g_trace_started = true;
  size_t done = 0;
  return f.write(text.data(), text.size(), &done) == 0;
}

void track_alloc(uintptr_t p, const char* where) {
  if (p == 0) return;
  std::string name = trace_name();
  if (name.empty()) return;
  std::string line = "A " + address_text(p) + " " + (where ? where : "") + "       \n";
  if (!append(name, line)) cannot_open(name);
}

// The block is named by its address text, taken while it was still valid.
void track_free(const std::string& address, const char* where) {
  std::string name = trace_name();
  if (name.empty()) return;
  std::string loc = where ? where : "";
  std::string not_allocated = "Tried to free " + address + " (" + loc + ").  Not allocated.";

  if (!g_trace_started) {
    // Nothing was traced yet: the first call creates the file.
    if (!append(name, "\n" + not_allocated + "\n")) {
      cannot_open(name);
      std::fprintf(stderr, "%s\n", not_allocated.c_str());
    }
    return;
  }
  std::string trace;
  platform::File f;
  if (platform::read_file(name, &trace) != 0 || f.open(name, platform::OpenMode::ReadWrite) != 0) {
    cannot_open(name);
    std::fprintf(stderr, "%s\n", not_allocated.c_str());
    return;
  }
  const std::string wanted = "A " + address + " ";
  for (size_t at = 0; at < trace.size();) {
    size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    if (trace.compare(at, wanted.size(), wanted) == 0 && at + wanted.size() <= end) {
      size_t done = 0;
      f.write_at(static_cast<int64_t>(at), "F", 1, &done);
      return;
    }
    at = end + 1;
  }
  f.close();
  append(name, "\n" + not_allocated + "\n");
}

}  // namespace

const char* memSourceLine(const char* module, int line) {
  std::snprintf(g_source_line, sizeof g_source_line, "%s %d", module, line);
  return g_source_line;
}

void* memMalloc(size_t size, const char* where) {
  void* p = std::malloc(size);
  track_alloc(reinterpret_cast<uintptr_t>(p), where);
  return p;
}

void* memCalloc(size_t count, size_t size, const char* where) {
  void* p = std::calloc(count, size);
  track_alloc(reinterpret_cast<uintptr_t>(p), where);
  return p;
}

void* memRealloc(void* block, size_t size, const char* where) {
  if (block == nullptr) return memMalloc(size, where);
  if (size == 0) {
    memFree(block, where);
    return nullptr;
  }
  std::string old_address = address_text(reinterpret_cast<uintptr_t>(block));
  void* p = std::realloc(block, size);
  if (p == nullptr) return nullptr;
  track_free(old_address, where);
  track_alloc(reinterpret_cast<uintptr_t>(p), where);
  return p;
}

char* memStrdup(const char* s, const char* where) {
  size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(std::malloc(n));
  if (p) std::memcpy(p, s, n);
  track_alloc(reinterpret_cast<uintptr_t>(p), where);
  return p;
}

void memFree(void* block, const char* where) {
  if (block == nullptr) return;
  track_free(address_text(reinterpret_cast<uintptr_t>(block)), where);
  std::free(block);
}
