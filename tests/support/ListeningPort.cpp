#include "ListeningPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace CalDAVTest {

namespace {

// The inodes of the sockets the process holds: its descriptors link to
// "socket:[INODE]" (proc(5)).
std::set<std::string> SocketInodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (std::filesystem::directory_iterator entry(descriptors, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    const std::string target = std::filesystem::read_symlink(entry->path(), ignored).string();
    if (target.rfind("socket:[", 0) == 0 && target.back() == ']')
      inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

}  // namespace

std::optional<uint16_t> LoopbackListeningPort(pid_t pid) {
  const std::set<std::string> inodes = SocketInodes(pid);
  if (inodes.empty()) return std::nullopt;
  // One line a socket: "sl local_address rem_address st ... uid timeout inode",
  // addresses as hex "ADDRESS:PORT", the address as it lies in memory.
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(table, line);  // the column heads
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode))
      continue;
    const size_t colon = local.find(':');
    if (state != "0A" || colon == std::string::npos || !inodes.count(inode))
      continue;  // 0A: LISTEN
    const auto address = static_cast<uint32_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    if (address != htonl(INADDR_LOOPBACK)) continue;
    return static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
  }
  return std::nullopt;
}

}  // namespace CalDAVTest
