#include "Platform/Rtl/Threads.h"

#include <system_error>

#include "Platform/Rtl/SysUtils.h"

TThread::TThread(bool aCreateSuspended) : fStartAfterConstruction(!aCreateSuspended) {
  try {
    fThread = std::thread(ThreadMain, this);
  } catch (const std::system_error& e) {
    throw EOSError(u"Cannot create a thread: " + Utf8ToString(e.what()),
                   static_cast<uint32_t>(e.code().value()));
  }
}

TThread::~TThread() { StopWorker(); }

void TThread::AfterConstruction() {
  if (!fStartAfterConstruction) return;
  fStartAfterConstruction = false;
  Resume();
}

void TThread::Resume() {
  std::lock_guard<std::mutex> lock(fGateLock);
  if (fGateOpen) return;
  fGateOpen = true;
  fStarted.store(true, std::memory_order_release);
  // Notified under the lock: the worker cannot pass the gate (and perhaps
  // destroy the object) before this call has left the condition variable.
  fGate.notify_one();
}

void TThread::SetFreeOnTerminate(bool aValue) {
  if (aValue)
    fEndFlags.fetch_or(kFreeOnTerminate, std::memory_order_acq_rel);
  else
    fEndFlags.fetch_and(static_cast<uint8_t>(~kFreeOnTerminate), std::memory_order_acq_rel);
}

bool TThread::ArmFreeOnTerminate() {
  // The worker's read of the flag is one atomic read-modify-write of the same
  // byte (ThreadMain), so exactly one of the two sees the other's bit.
  uint8_t old = fEndFlags.fetch_or(kFreeOnTerminate, std::memory_order_acq_rel);
  if (old & kEnded) {
    fEndFlags.fetch_and(static_cast<uint8_t>(~kFreeOnTerminate), std::memory_order_acq_rel);
    return false;
  }
  return true;
}

void TThread::WaitFor() {
  if (fThread.get_id() == std::this_thread::get_id())
    throw Exception(u"A thread cannot wait for its own end");
  if (!Started()) throw Exception(u"Cannot wait for a thread that has not been started");
  if (fThread.joinable()) fThread.join();
}

void TThread::StopWorker() {
  // Not joinable: already waited for, or the worker itself destroys the object
  // and has let go of its handle.
  if (!fThread.joinable()) return;
  if (fThread.get_id() == std::this_thread::get_id()) {
    fThread.detach();  // Execute destroyed its own object; nothing may wait for it
    return;
  }
  if (!Finished()) Terminate();
  Resume();
  fThread.join();
}

void TThread::ThreadMain(TThread* aSelf) noexcept {
  {
    std::unique_lock<std::mutex> lock(aSelf->fGateLock);
    aSelf->fGate.wait(lock, [aSelf] { return aSelf->fGateOpen; });
  }
  if (!aSelf->Terminated()) {
    try {
      aSelf->Execute();
    } catch (...) {
      // A throwable must never unwind out of a thread entry; the owner finds it here.
      aSelf->fFatalException = std::current_exception();
    }
  }
  // The one read of FreeOnTerminate. When it is not set, the object belongs to
  // its owner from here on, who may destroy it at once: nothing below may
  // touch aSelf. When it is set, nobody else touches the object any more.
  uint8_t old = aSelf->fEndFlags.fetch_or(kEnded, std::memory_order_acq_rel);
  if (old & kFreeOnTerminate) {
    aSelf->fThread.detach();
    delete aSelf;
  }
}
