#pragma once
// The Microsoft rules for splitting a command line into arguments, as the
// shell's CommandLineToArgvW and the C run-time's argv read it: blanks and
// tabs separate; double quotes group and are dropped; backslashes are text
// unless a double quote follows them, where each two give one backslash and
// one left over makes the quote text. The two readers differ in two places:
// argument 0, and two double quotes in a row inside quotes. Written here to
// check what arrives; tests/win/MicrosoftRules.cpp holds it against the real
// readers under Wine. Portable, for the host fuzz targets too.
#include <algorithm>
#include <vector>

#include "Platform/Rtl/String.h"

enum class TMicrosoftReader {
  // CommandLineToArgvW. Argument 0 runs to the next double quote when it
  // begins with one, else to the first blank or tab, with no escapes, and
  // the next argument begins right after it. Two double quotes inside
  // quotes give one and end the quotes.
  Shell,
  // The C run-time's argv (msvcrt, as the programs built here get it).
  // Argument 0 is read as the others are. Two double quotes inside quotes
  // give one, and the quotes go on.
  CRuntime,
};

// The arguments of a line that is not empty, argument 0 first. A NUL ends
// the line, as it ends the system's copy of it.
inline std::vector<String> SplitByMicrosoftRules(const String& aLine, TMicrosoftReader aReader) {
  const size_t end = std::min(aLine.find(u'\0'), aLine.size());
  auto blank = [](Char c) { return c == u' ' || c == u'\t'; };
  std::vector<String> args;
  size_t i = 0;
  if (aReader == TMicrosoftReader::Shell) {
    String name;
    if (i < end && aLine[i] == u'"') {
      for (++i; i < end && aLine[i] != u'"'; ++i) name.push_back(aLine[i]);
      if (i < end) ++i;
    } else {
      for (; i < end && !blank(aLine[i]); ++i) name.push_back(aLine[i]);
    }
    args.push_back(name);
  }
  // For the C run-time argument 0 begins at once, even at a blank (then empty).
  for (bool first = aReader == TMicrosoftReader::CRuntime;; first = false) {
    if (!first) {
      while (i < end && blank(aLine[i])) ++i;
      if (i >= end) break;
    }
    String arg;
    bool quoted = false;
    while (i < end && (quoted || !blank(aLine[i]))) {
      if (aLine[i] == u'\\') {
        size_t n = 0;
        for (; i < end && aLine[i] == u'\\'; ++i) ++n;
        bool beforeQuote = i < end && aLine[i] == u'"';
        arg.append(beforeQuote ? n / 2 : n, u'\\');
        if (beforeQuote && n % 2 == 1) {
          arg.push_back(u'"');
          ++i;
        }
      } else if (aLine[i] == u'"') {
        ++i;
        if (!quoted) {
          quoted = true;
        } else if (i < end && aLine[i] == u'"') {
          arg.push_back(u'"');
          ++i;
          quoted = aReader == TMicrosoftReader::CRuntime;
        } else {
          quoted = false;
        }
      } else {
        arg.push_back(aLine[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}
