// Environment variables, the wall clock and the PC timer tick count.
//
// The timer counts 18.2 ticks a second from a monotonic clock, as the PC's
// did; waits are measured in these ticks.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(const std::string& name);

// Local broken-down time now.
std::tm local_now();

// Monotonic timer ticks (18.2 a second) since an arbitrary start.
uint32_t timer_ticks();
// Milliseconds a given number of ticks lasts.
int64_t ticks_to_ms(int64_t ticks);
// Sleeps for a number of milliseconds.
void sleep_ms(int64_t ms);

}  // namespace platform
