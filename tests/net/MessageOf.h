// The message a call fails with, for tests that compare it as a whole.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace CalDAVTest {

inline std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

}  // namespace CalDAVTest
