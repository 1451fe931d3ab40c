/*
 * Builds command lines from arguments and takes such lines apart again; Quoted adds the two quotes
 * and changes nothing inside them, and the other builders go through it.
 */
#include "tests/support/CommandLine.h"

// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "Platform/Win/WideText.h"

String Quoted(const String& aText) { return u"\"" + aText + u"\""; }

String OnCommandLine(const String& aArgument) {
  return aArgument.find(u' ') == String::npos ? aArgument : Quoted(aArgument);
}

String QuotedArguments(const std::vector<String>& aArguments) {
  String tail;
  for (const String& a : aArguments) tail += (tail.empty() ? u"" : u" ") + Quoted(a);
  return tail;
}

String CommandLineOf(const String& aExe, const String& aTail) { return Quoted(aExe) + u" " + aTail; }

std::vector<String> SplitLikeTheSystem(const String& aLine) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(WStr(aLine), &argc);
  std::vector<String> args;
  for (int i = 0; argv && i < argc; ++i) args.push_back(FromWStr(argv[i]));
  // One block holds the array and its strings, so one call frees both, after the loop has read
  // them; null is allowed.
  LocalFree(argv);
  return args;
}

String AfterProgramName(const String& aLine) {
  // A quoted name ends at the next quote after index 0: for "a b" c that is 4, the two steps below
  // make it 6, and c is left.
  size_t end = aLine[0] == u'"' ? aLine.find(u'"', 1) : aLine.find(u' ');
  if (end == String::npos) return String();
  if (aLine[end] == u'"') ++end;
  if (end < aLine.size() && aLine[end] == u' ') ++end;
  return aLine.substr(end);
}
