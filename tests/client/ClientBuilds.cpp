/*
 * Starts Tarvek through a chosen language build of the client header, so one suite can run the
 * same launch through each. The arguments are converted to wide strings, then handed over as a
 * pointer array for C or as the string vector for C++. A start that fails with the system's
 * internal error is repeated up to a fixed number of attempts.
 */
#include "tests/client/ClientBuilds.h"

#include <cstdio>

#include "Platform/Win/WideText.h"
#include "tests/client/ClientC.h"
#include "tests/client/ClientCxx17.h"
#include "tests/client/ClientCxx20.h"
#include "tests/support/Process.h"

std::string BuildName(Build aBuild) {
  switch (aBuild) {
    case Build::C11:
      return "C11";
    case Build::Cxx17:
      return "C++17";
    case Build::Cxx20:
      return "C++20";
  }
  return "?";
}

namespace {

TarvekResult StartOnce(Build aBuild, TarvekLaunch aLaunch, const std::vector<String>& aArguments,
                       HANDLE* aProcess, TarvekFault* aFault) {
  std::vector<std::wstring> wide;
  wide.reserve(aArguments.size());
  for (const String& a : aArguments) wide.emplace_back(WStr(a));
  std::vector<const wchar_t*> pointers;
  pointers.reserve(wide.size());
  // These pointers borrow from the strings in wide, which must stay unchanged until the start
  // returns.
  for (const std::wstring& w : wide) pointers.push_back(w.c_str());
  switch (aBuild) {
    case Build::C11:
      // aLaunch is a copy, so the caller's launch keeps its own argument fields.
      aLaunch.arguments = pointers.data();
      aLaunch.argumentCount = pointers.size();
      return ClientC11Start(&aLaunch, aProcess, aFault);
    case Build::Cxx17:
      return ClientCxx17Start(aLaunch, wide, aProcess, aFault);
    case Build::Cxx20:
      return ClientCxx20Start(aLaunch, wide, aProcess, aFault);
  }
  return TARVEK_E_INVALID_ARGUMENT;
}

}  // namespace

TarvekResult StartThrough(Build aBuild, TarvekLaunch aLaunch, const std::vector<String>& aArguments,
                          HANDLE* aProcess, TarvekFault* aFault) {
  // The retry test reads the fault even when the caller passes null.
  TarvekFault own{};
  TarvekFault* fault = aFault ? aFault : &own;
  for (int attempt = 1;; ++attempt) {
    TarvekResult r = StartOnce(aBuild, aLaunch, aArguments, aProcess, fault);
    // With a limit of 3, a third internal error is returned as it is, after two notes.
    if (r != TARVEK_E_SYSTEM || fault->item != TARVEK_ITEM_TARVEK ||
        fault->systemError != ERROR_INTERNAL_ERROR || attempt == kInternalErrorAttempts)
      return r;
    std::fprintf(stderr, "note: Tarvek through the header: the system's internal error; started again\n");
  }
}
