// The progress of the calendar's requests and the user's Cancel, for requests
// that run on a worker thread while the GUI thread shows them.
//
// TCDTransfer is the one object of the core that two threads share: the
// worker thread that runs the requests writes its figures, and the GUI thread
// reads them and may call Cancel at any time. Every member of it is
// thread-safe. Nothing else of the core is.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "Failures.h"

namespace CalDAV {

// A request ended because the user cancelled it. Nothing went wrong: the
// program reports no failure for it.
class ECalDAVCancelled : public ECalDAVError {
 public:
  ECalDAVCancelled();
};

class TCDTransfer {
 public:
  TCDTransfer() = default;
  TCDTransfer(const TCDTransfer&) = delete;
  TCDTransfer& operator=(const TCDTransfer&) = delete;

  // Ends the running request at once, and every later one before it starts:
  // they fail with ECalDAVCancelled. Returns without waiting.
  void Cancel();
  bool Cancelled() const { return FCancelled.load(); }
  // Throws ECalDAVCancelled once Cancel was called.
  void CheckCancelled() const;

  // The body of the reply being received: bytes so far, and the size the
  // reply announced (0 while unknown).
  void SetReceived(int64_t received, int64_t expected);
  int64_t Received() const { return FReceived.load(); }
  int64_t Expected() const { return FExpected.load(); }

  // The items read from the reply so far, of how many (both 0 before the
  // reply is read).
  void SetItemsRead(int64_t read, int64_t total);
  int64_t ItemsRead() const { return FItemsRead.load(); }
  int64_t ItemsTotal() const { return FItemsTotal.load(); }

  // For the HTTP client: while a request waits for the network, Cancel calls
  // `wake` to end the wait at once. An empty function when the wait is over.
  void SetWaker(std::function<void()> wake);

 private:
  std::atomic<bool> FCancelled{false};
  std::atomic<int64_t> FReceived{0}, FExpected{0}, FItemsRead{0}, FItemsTotal{0};
  // Held while the waker is changed or called, so that Cancel never wakes a
  // wait that has ended (whose multi handle may be gone).
  std::mutex FWakeLock;
  std::function<void()> FWake;
};

}  // namespace CalDAV
