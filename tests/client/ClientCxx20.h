#pragma once
// The C++ layer of client/TarvekClient.h as a C++20 program builds it
// (tests/client/ClientCxx20.cpp), so that suites run that build too.
#include <span>
#include <string>

#include "client/TarvekClient.h"

// tarvek::Start with the arguments as a std::span of std::wstring.
TarvekResult ClientCxx20Start(const TarvekLaunch& aLaunch, std::span<const std::wstring> aArguments,
                              HANDLE* aProcess, TarvekFault* aFault);
