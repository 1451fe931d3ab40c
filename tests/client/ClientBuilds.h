#pragma once
// TarvekStart through each build of client/TarvekClient.h (C11, C++17,
// C++20), for the suites that start Tarvek through the header.
#include <string>
#include <vector>

#include "Platform/Rtl/String.h"
#include "client/TarvekClient.h"

enum class Build { C11, Cxx17, Cxx20 };
inline constexpr Build kBuilds[] = {Build::C11, Build::Cxx17, Build::Cxx20};

std::string BuildName(Build aBuild);

// TarvekStart, TarvekStart through the C++ layer with a vector, or with a
// span; aLaunch's own arguments are not read.
TarvekResult StartThrough(Build aBuild, TarvekLaunch aLaunch, const std::vector<String>& aArguments,
                          HANDLE* aProcess, TarvekFault* aFault);
