// Sets an environment variable for the lifetime of the object and puts the
// previous value back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace CalDAVTest {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : FName(std::move(name)) {
    if (const char* old = std::getenv(FName.c_str())) FOld = old;
    setenv(FName.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (FOld) {
      setenv(FName.c_str(), FOld->c_str(), 1);
    } else {
      unsetenv(FName.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

class ScopedTZ : public ScopedEnv {
 public:
  explicit ScopedTZ(const std::string& value) : ScopedEnv("TZ", value) {}
};

// The zones the tests use: one hour east of UTC without daylight time, and the
// northern and southern zones with daylight time.
inline constexpr const char* kOneHourEast = "CET-1";
inline constexpr const char* kNorthern = "CET-1CEST,M3.5.0/2,M10.5.0/3";
inline constexpr const char* kSouthern = "AEST-10AEDT,M10.1.0,M4.1.0/3";

}  // namespace CalDAVTest
