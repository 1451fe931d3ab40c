// The C++ layer as a C++20 program uses it, with a span of strings.
#include "tests/client/ClientCxx20.h"

TarvekResult ClientCxx20Start(const TarvekLaunch& aLaunch, std::span<const std::wstring> aArguments,
                              HANDLE* aProcess, TarvekFault* aFault) {
  return tarvek::Start(aLaunch, aArguments, aProcess, aFault);
}
