#pragma once
// The C++ layer of client/TarvekClient.h as a C++17 program builds it
// (tests/client/ClientCxx17.cpp), so that suites run that build too.
#include <string>
#include <vector>

#include "client/TarvekClient.h"

// tarvek::Start with the arguments as a std::vector<std::wstring>.
TarvekResult ClientCxx17Start(const TarvekLaunch& aLaunch, const std::vector<std::wstring>& aArguments,
                              HANDLE* aProcess, TarvekFault* aFault);
// tarvek::SingleInstance held for as long as aWhile runs; its result.
TarvekResult ClientCxx17HoldWhile(const wchar_t* aMutexName, DWORD aWaitMs, void (*aWhile)(void*),
                                  void* aContext);
