#pragma once
// The owner of a kernel handle: a process, thread, mutex, event, job or file.
// Its close keeps the thread's last error, so an owner may end between a
// failed call and the check of that call's error. Free of <windows.h>.
#include <cstdint>

#include "Platform/Win/UniqueHandle.h"

// Closes a kernel handle and leaves the thread's last error as it was.
void CloseKernelHandle(void* aHandle) noexcept;

struct TKernelHandleTraits {  // processes, threads, mutexes, events, jobs: none is null
  using Type = void*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { CloseKernelHandle(h); }
};

struct TFileHandleTraits {  // CreateFile reports failure as INVALID_HANDLE_VALUE, not null
  using Type = void*;
  static Type Invalid() noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
  static void Close(Type h) noexcept { CloseKernelHandle(h); }
};

using TKernelHandle = TUniqueHandle<TKernelHandleTraits>;
using TFileHandle = TUniqueHandle<TFileHandleTraits>;
