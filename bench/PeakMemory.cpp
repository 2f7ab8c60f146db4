/*
 * Runs the loading program in a process of its own with its standard output sent into a pipe,
 * reads everything it prints until the pipe closes, waits for it to end, and reads the event count
 * and peak KiB from that output. TPipe owns both ends of the pipe and closes whichever are still
 * open, even when a throw leaves early.
 */
#include "PeakMemory.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace CalDAVBench {

namespace {

// Closes the descriptors of a pipe that are still open.
struct TPipe {
  int Ends[2] = {-1, -1};
  TPipe() {
    if (::pipe(Ends) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  }
  ~TPipe() {
    for (const int end : Ends)
      if (end >= 0) ::close(end);
  }
  void Close(int index) {
    ::close(Ends[index]);
    Ends[index] = -1;
  }
};

}  // namespace

TChildLoad LoadInChild(const std::string& program, const std::string& url) {
  TPipe output;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, and the child's copy of the read
  // end is closed.
  posix_spawn_file_actions_adddup2(&actions, output.Ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output.Ends[0]);
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()),
                        nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("The loading program could not be started.\n" + program + ": " +
                             std::strerror(spawned));
  // The parent's write end must be closed before reading, or read would never return 0 and the
  // loop would block after the child ends.
  output.Close(1);
  std::string printed;
  char buffer[256];
  // Reading stops at end of file (0) or on any error but EINTR, which is retried.
  for (ssize_t n; (n = ::read(output.Ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    printed.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  TChildLoad load;
  // A child killed by a signal, one with a non-zero exit, or one whose output is not two numbers
  // all throw. Its standard error is not redirected, so its own message is already on ours.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(printed.c_str(), "%d %ld", &load.Events, &load.PeakKiB) != 2)
    throw std::runtime_error("The loading program failed; its message is above.");
  return load;
}

}  // namespace CalDAVBench
