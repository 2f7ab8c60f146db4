// The loopback port a child process listens on. A server told to listen on
// port 0 gets a free port from the system when it binds; reading that port
// back from /proc leaves no moment in which another process could take a port
// chosen before the server started.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace CalDAVTest {

// The port of the first TCP socket of process `pid` that listens on 127.0.0.1;
// none while the process has no such socket (or has ended).
std::optional<uint16_t> LoopbackListeningPort(pid_t pid);

}  // namespace CalDAVTest
