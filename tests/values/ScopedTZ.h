// Sets TZ for the lifetime of the object and puts the previous value back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class ScopedTZ {
 public:
  explicit ScopedTZ(const std::string& value) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", value.c_str(), 1);
  }
  ~ScopedTZ() {
    if (FOld) {
      setenv("TZ", FOld->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  ScopedTZ(const ScopedTZ&) = delete;
  ScopedTZ& operator=(const ScopedTZ&) = delete;

 private:
  std::optional<std::string> FOld;
};

// The zones the tests use: one hour east of UTC without daylight time, and the
// northern and southern zones with daylight time.
inline constexpr const char* kOneHourEast = "CET-1";
inline constexpr const char* kNorthern = "CET-1CEST,M3.5.0/2,M10.5.0/3";
inline constexpr const char* kSouthern = "AEST-10AEDT,M10.1.0,M4.1.0/3";
