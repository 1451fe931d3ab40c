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

// Every item from aFirst up to the count, each followed by one space (the last
// one too); empty when there are none. An item goes in double quotes only when
// it is empty or holds a character of code 32 or below or one that cmd.exe acts
// on (& | < > ^); any other goes bare, as installers read their switches (/S,
// /D=C:\Dir), and so that a trailing backslash escapes no closing quote. For a
// batch file (aBatchFile) an item that holds , ; or = goes in quotes too: cmd.exe
// splits a batch file's arguments there.
String QuoteParams(const TCommandLine& aArgs, int aFirst, bool aBatchFile = false);

// Whether the shell runs aPath through cmd.exe: its extension is .bat or .cmd,
// in any case.
bool IsBatchFile(const String& aPath);

// What cmd.exe would make of a text on the command line that runs a batch
// file, where no quoting keeps it as it is.
enum TBatchChange {
  bcNone,
  bcPercent,    // a %, which may start a variable
  bcLineBreak,  // a CR or LF, which ends or leaves the line
};
// The first such change in aText.
TBatchChange BatchChange(const String& aText);
