// Shared fixture of the store tests: a started store in a fresh temporary
// directory, file byte access for surgery and inspection, and the checker.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/check.h"
#include "store/isam.h"
#include "store/kbase.h"
#include "support/scratch_dir.h"
#include "util/bytes.h"

// "<prefix><n><suffix>", built by appending: at -O3 GCC 12 reports a false
// overlap (-Wrestrict) in "text" + std::to_string(n), which inserts in front.
inline std::string numbered(const char* prefix, long long n, const char* suffix = "") {
  std::string s = prefix;
  s += std::to_string(n);
  s += suffix;
  return s;
}

// Orders byte strings bytewise, a shorter prefix first.  An explicit loop:
// GCC 12 at -O3 reports a false over-read (-Wstringop-overread) in the
// library's three-way comparison of vectors of bytes.
struct BytesLess {
  bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) return a[i] < b[i];
    return a.size() < b.size();
  }
};

class StoreTest : public ::testing::Test {
 protected:
  testing_support::Scratch_Dir scratch{"storetest"};
  std::string dir = scratch.path();

  void SetUp() override {
    kb::faults.reset();
    ASSERT_EQ(INTISAM(buffers(), 50, sectors()), 0);
  }
  void TearDown() override {
    kb::faults.reset();
    CLISAM();
  }
  virtual int buffers() const { return 16; }
  virtual int sectors() const { return 32; }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::vector<uint8_t> bytes(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void write_bytes(const std::string& name, const std::vector<uint8_t>& b) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  void poke(const std::string& name, size_t off, std::initializer_list<uint8_t> v) const {
    std::vector<uint8_t> b = bytes(name);
    ASSERT_LE(off + v.size(), b.size());
    std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(off));
    write_bytes(name, b);
  }
  static uint16_t at16(const std::vector<uint8_t>& b, size_t off) { return util::get16(b.data() + off); }
  static uint32_t at32(const std::vector<uint8_t>& b, size_t off) { return util::get32(b.data() + off); }

  kb::FileControl& control(int fileno) const { return kb::store.files[fileno]; }

  // Checks a closed pair and fails the test with the checker's report.
  void expect_sound(const std::string& base) const {
    kb::CheckReport r = kb::check_files(base[0] == '/' ? base : path(base));
    EXPECT_TRUE(r.ok()) << r.text();
  }
};

// Node-size variant: 128-byte nodes for deep trees from few keys.
class SmallNodeTest : public StoreTest {
 protected:
  int sectors() const override { return 1; }
};
