/*
 * Holds a request's progress figures and cancel flag in atomics that the worker writes and the GUI
 * reads, and guards the network waker with a mutex that Cancel shares with SetWaker.
 */
#include "Transfer.h"

#include <utility>

namespace CalDAV {

ECalDAVCancelled::ECalDAVCancelled() : ECalDAVError("Cancelled.") {}

void TCDTransfer::Cancel() {
  FCancelled.store(true);
  const std::lock_guard<std::mutex> lock(FWakeLock);
  if (FWake) FWake();
}

void TCDTransfer::CheckCancelled() const {
  if (Cancelled()) throw ECalDAVCancelled();
}

void TCDTransfer::SetReceived(int64_t received, int64_t expected) {
  // Two separate stores: a reader between them may pair a new received count with an old expected
  // size.
  FReceived.store(received);
  FExpected.store(expected);
}

void TCDTransfer::SetItemsRead(int64_t read, int64_t total) {
  FItemsRead.store(read);
  FItemsTotal.store(total);
}

void TCDTransfer::SetWaker(std::function<void()> wake) {
  const std::lock_guard<std::mutex> lock(FWakeLock);
  FWake = std::move(wake);
}

}  // namespace CalDAV
