#pragma once
// The DLLs an executable imports, read from its PE import tables.
#include <string>
#include <vector>

#include "Platform/Rtl/String.h"

struct PeImports {
  std::vector<std::string> dlls;         // from the import directory
  std::vector<std::string> delayedDlls;  // from the delay-load directory
  std::string error;                     // why the file could not be read; empty when it could
};

PeImports ReadPeImports(const String& aPath);

// True for the DLLs that ship with every Windows (the same list the test
// command checks), compared without regard to case.
bool IsSystemDll(const std::string& aName);
