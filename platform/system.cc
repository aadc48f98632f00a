// POSIX implementation of environment, clock and timer ticks.
#include "platform/system.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::tm local_now() {
  std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

uint32_t timer_ticks() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // 18.2 ticks a second = 182 ticks every 10,000 ms.
  return static_cast<uint32_t>(ms * 182 / 10000);
}

int64_t ticks_to_ms(int64_t ticks) { return ticks * 10000 / 182; }

void sleep_ms(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
