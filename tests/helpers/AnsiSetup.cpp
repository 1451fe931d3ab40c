// A stand-in for a setup built for the ANSI code page, which reads its
// command line as the system converts it for such programs: GetCommandLineA,
// which the Microsoft C run-time's main splits.
//
//   AnsiSetup.exe --log <file> [anything else ...]
//
// Writes the file (it must not exist yet), each line ending in CR LF:
// "acp <GetACP()>" and "line <the bytes of GetCommandLineA in hexadecimal>".
// Exits with 0, or with 0xBAD0BAD0 without --log or when the file cannot be
// written. The file's name is read from the UTF-16 command line, so that the
// ANSI one may hold anything.
#include <windows.h>

#include <string>
#include <vector>

#include "Platform/Rtl/String.h"
#include "Platform/Win/WideText.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Paths.h"

int wmain() {
  constexpr UINT kBadArguments = 0xBAD0BAD0;
  std::vector<String> argv = SplitLikeTheSystem(FromWStr(GetCommandLineW()));
  if (argv.size() < 3 || argv[1] != u"--log") return static_cast<int>(kBadArguments);
  const char* hex = "0123456789ABCDEF";
  std::string log = "acp " + std::to_string(GetACP()) + "\r\nline ";
  for (const char* c = GetCommandLineA(); *c != '\0'; ++c) {
    auto byte = static_cast<unsigned char>(*c);
    log += hex[byte >> 4];
    log += hex[byte & 15];
  }
  log += "\r\n";
  return WriteFileBytes(argv[2], log, IfExists::Fail) ? 0 : static_cast<int>(kBadArguments);
}
