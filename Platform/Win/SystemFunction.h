#pragma once
// A function of a system DLL looked up at run time: one that not every
// supported Windows has (an import the system lacks would keep the program
// from starting), or whose own address is wanted, not that of a stub.
#include <windows.h>

#include "Platform/Win/SystemLibrary.h"

// Null when the DLL cannot be loaded or has no such function. The DLL is
// loaded on first use, so it may not be there yet.
template <class F>
F User32Function(const char* aName) {
  HMODULE user32 = LoadSystemLibrary(L"user32.dll");
  FARPROC p = user32 ? GetProcAddress(user32, aName) : nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}
