// The peak memory of a load, measured in a process of its own.
#pragma once

#include <string>

namespace CalDAVBench {

struct TChildLoad {
  long PeakKiB = 0;  // the process's peak resident set (VmHWM)
  int Events = 0;    // what it loaded
};

// Runs `program` (caldav-load-once) on the collection at `url` and waits for it.
// Throws std::runtime_error when it cannot run or fails.
TChildLoad LoadInChild(const std::string& program, const std::string& url);

}  // namespace CalDAVBench
