#pragma once
// The program's arguments, split from a raw command line. Portable: the caller
// hands in the command line and the module's own path.
#include <vector>

#include "Platform/Rtl/String.h"

class TCommandLine {
 public:
  // aCommandLine is the whole line, program name first; aModulePath is what
  // argument 0 reports.
  TCommandLine(const String& aCommandLine, const String& aModulePath);

  int ParamCount() const { return static_cast<int>(fArgs.size()); }
  // Argument 0 is the module path; one asked for beyond the count is empty.
  String ParamStr(int aIndex) const;

 private:
  String fModulePath;
  std::vector<String> fArgs;  // arguments 1 onward
};

// Every item from aFirst up to the count, each in double quotes and followed by
// one space (the last one too); empty when there are none.
String QuoteParams(const TCommandLine& aArgs, int aFirst);
