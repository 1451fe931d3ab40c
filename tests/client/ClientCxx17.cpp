// The C++ layer as a C++17 program uses it, with its containers of strings.
#include "tests/client/ClientCxx17.h"

#include <array>

TarvekResult ClientCxx17Start(const TarvekLaunch& aLaunch, const std::vector<std::wstring>& aArguments,
                              HANDLE* aProcess, TarvekFault* aFault) {
  return tarvek::Start(aLaunch, aArguments, aProcess, aFault);
}

TarvekResult ClientCxx17HoldWhile(const wchar_t* aMutexName, DWORD aWaitMs, void (*aWhile)(void*),
                                  void* aContext) {
  tarvek::SingleInstance instance(aMutexName, aWaitMs);
  if (instance) aWhile(aContext);
  return instance.Result();
}

namespace {
// Compiled, never called: the other shapes of array the layer takes.
[[maybe_unused]] TarvekResult StartWithOtherArrays(const TarvekLaunch& aLaunch) {
  const std::array<const wchar_t*, 2> pointers{{L"/S", L"two words"}};
  const std::vector<const wchar_t*> list(pointers.begin(), pointers.end());
  TarvekResult r = tarvek::Start(aLaunch, pointers);
  if (r == TARVEK_OK) r = tarvek::Start(aLaunch, list);
  return r;
}
}  // namespace
