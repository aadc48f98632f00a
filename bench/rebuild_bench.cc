// Rebuild time of a MAIL-shaped pair: a variable-length message file with
// the mail base's four indexes (message number, addressee, author, subject),
// started as the mail base starts the store (12 node buffers, 4096-byte
// nodes).
//
// The data file is written directly, block after block, as a long series of
// packet imports would have left it (messages of 20 BBSes in runs of 500,
// numbers ascending per conference, texts of 0..400 bytes), then marked as
// left open so that the rebuild recreates its free-space structure and its
// index file from the records.
//
//   MAIL_BENCH_RECORDS   number of messages (default 1000000)
//   MAIL_BENCH_DIR       where the pair is kept between runs (default /tmp/rebuild_bench)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "store/check.h"
#include "store/isam.h"
#include "store/kbase.h"
#include "util/bytes.h"

namespace {

const IsamKeySegment kSegs[4][5] = {
    {{244, 8, 2}, {151, 2, 1}, {0, 2, 1}, {2, 4, 1}, {222, 2, 1}},
    {{244, 8, 2}, {151, 2, 1}, {6, 25, 2}, {2, 4, 1}, {222, 2, 1}},
    {{244, 8, 2}, {151, 2, 1}, {52, 25, 2}, {2, 4, 1}, {222, 2, 1}},
    {{244, 8, 2}, {151, 2, 1}, {98, 25, 2}, {2, 4, 1}, {222, 2, 1}},
};
const IsamIndexDef kIndexes[4] = {
    {18, 0, 0, 0, 0, 5, kSegs[0], "Msg_nbr"},
    {41, 0, 0, 1, 32, 5, kSegs[1], "To"},
    {41, 0, 0, 1, 32, 5, kSegs[2], "From"},
    {41, 0, 0, 1, 32, 5, kSegs[3], "Subject"},
};

size_t records() {
  const char* s = std::getenv("MAIL_BENCH_RECORDS");
  return s ? std::strtoul(s, nullptr, 10) : 1000000;
}

std::string base_dir() {
  const char* s = std::getenv("MAIL_BENCH_DIR");
  return s ? s : "/tmp/rebuild_bench";
}

const char* kNames[] = {"Alice Archer", "Bob Baker", "Carol Cutter", "Dave Draper", "Eve Evans",
                        "Frank Fisher", "Grace Gray", "Hank Hunter", "Ivy Irwin", "All"};

// Writes n messages as blocks after the header of an empty pair.
void write_pair(const std::string& base, size_t n) {
  std::filesystem::create_directories(base_dir());
  std::filesystem::remove(base + ".dat");
  std::filesystem::remove(base + ".idx");
  IsamFileDef def{base.c_str(), -1, 255, 8192, 5, 4, 4096, 1, kIndexes, nullptr, nullptr, -1};
  if (INTISAM(12, 15, 32) || CREIFIL(&def) || CLIFIL(&def) || CLISAM()) {
    std::fprintf(stderr, "cannot create %s (error %d)\n", base.c_str(), isam_err);
    std::exit(1);
  }
  std::vector<uint8_t> file;
  {
    std::ifstream in(base + ".dat", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  unsigned nodeSize = util::get16(file.data() + kb::H_NODESIZE);
  file.resize(nodeSize);
  std::ofstream out(base + ".dat", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::mt19937 rng(42);
  std::vector<uint32_t> next(20 * 40, 1);  // next number per BBS and conference
  uint64_t end = nodeSize;
  std::vector<uint8_t> block;
  for (size_t i = 0; i < n; ++i) {
    unsigned bbs = static_cast<unsigned>((i / 500) * 7 % 20);
    unsigned conf = static_cast<unsigned>(rng() % 40);
    unsigned text = static_cast<unsigned>(rng() % 401);
    block.assign(6 + 255 + text, 0);
    uint8_t* r = block.data() + 6;
    util::put16(block.data(), kb::kMarkActive);
    util::put16(block.data() + 2, static_cast<uint16_t>(255 + text));
    util::put16(block.data() + 4, static_cast<uint16_t>(255 + text));
    util::put16(r + 0, static_cast<uint16_t>(conf));
    util::put32(r + 2, next[bbs * 40 + conf]++);
    std::snprintf(reinterpret_cast<char*>(r + 6), 25, "%s", kNames[rng() % 10]);
    std::snprintf(reinterpret_cast<char*>(r + 52), 25, "%s", kNames[rng() % 10]);
    std::snprintf(reinterpret_cast<char*>(r + 98), 25, "Re: topic %u", static_cast<unsigned>(rng() % 5000));
    util::put16(r + 151, static_cast<uint16_t>(conf));
    std::snprintf(reinterpret_cast<char*>(r + 244), 9, "BBS%05u", bbs);
    for (unsigned t = 0; t < text; ++t) r[255 + t] = static_cast<uint8_t>('a' + t % 26);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    end += block.size();
  }
  out.close();
  // Header: logical and physical end after the last block; left open.
  std::fstream f(base + ".dat", std::ios::binary | std::ios::in | std::ios::out);
  uint8_t h[64];
  f.read(reinterpret_cast<char*>(h), 64);
  util::put32(h + kb::H_LEND, static_cast<uint32_t>(end - 1));
  util::put32(h + kb::H_PEND, static_cast<uint32_t>(end - 1));
  f.seekp(0);
  f.write(reinterpret_cast<const char*>(h), 64);
}

void mark_open(const std::string& base) {
  std::fstream f(base + ".dat", std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(kb::H_UPDATE);
  f.put(static_cast<char>(0xFF));
}

void BM_RebuildMail(benchmark::State& state) {
  size_t n = records();
  std::string base = base_dir() + "/MAIL" + std::to_string(n);
  if (!std::filesystem::exists(base + ".dat")) write_pair(base, n);
  IsamFileDef def{base.c_str(), -1, 255, 8192, 5, 4, 4096, 1, kIndexes, nullptr, nullptr, -1};
  for (auto _ : state) {
    state.PauseTiming();
    mark_open(base);
    INTISAM(12, 15, 32);
    state.ResumeTiming();
    int err = RBLIFIL(&def);
    state.PauseTiming();
    CLISAM();
    if (err) state.SkipWithError(("rebuild failed with " + std::to_string(err)).c_str());
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(n);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["dat_MB"] = static_cast<double>(std::filesystem::file_size(base + ".dat")) / 1e6;
  state.counters["idx_MB"] = static_cast<double>(std::filesystem::file_size(base + ".idx")) / 1e6;
  if (std::getenv("MAIL_BENCH_CHECK")) {
    kb::CheckReport r = kb::check_files(base);
    std::fputs(r.text().c_str(), stderr);
    if (!r.ok()) state.SkipWithError("checker found problems");
  }
}
BENCHMARK(BM_RebuildMail)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
