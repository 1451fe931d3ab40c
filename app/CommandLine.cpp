#include "app/CommandLine.h"

namespace {

// Arguments never hold a double quote, and a backslash is an ordinary
// character: there is nothing to escape. A NUL ends the line, as it does in
// the system's copy of it.
class TSplitter {
 public:
  explicit TSplitter(const String& aLine) : fLine(aLine) {}

  // Skips the gap before an argument: white space and control characters, and
  // any pair of double quotes, which would otherwise make an empty argument.
  // False at the end of the line.
  bool SkipGap() {
    for (;;) {
      while (!AtEnd() && fLine[fPos] <= u' ') ++fPos;
      if (fPos + 1 < fLine.size() && fLine[fPos] == u'"' && fLine[fPos + 1] == u'"') {
        fPos += 2;
        continue;
      }
      return !AtEnd();
    }
  }

  String Next() {
    String arg;
    while (!AtEnd() && fLine[fPos] > u' ') {
      if (fLine[fPos] == u'"') {
        ++fPos;
        while (!AtEnd() && fLine[fPos] != u'"') arg.push_back(fLine[fPos++]);
        if (!AtEnd()) ++fPos;  // an unterminated stretch runs to the end
      } else {
        arg.push_back(fLine[fPos++]);
      }
    }
    return arg;
  }

 private:
  bool AtEnd() const { return fPos >= fLine.size() || fLine[fPos] == 0; }

  const String& fLine;
  size_t fPos = 0;
};

// How cmd.exe reads the line that runs a batch file. The shell starts
// `cmd.exe /c ""setup.cmd" parameters"`; cmd.exe drops the outer quotes and reads
// the rest as a line typed at its prompt. It first expands %name% wherever it
// stands, in quotes too (an unknown name stays), and drops every CR; an LF
// ends the line; outside quotes & | < > start other commands and ^ escapes;
// in quotes every other character is text (! too, as delayed expansion is
// off unless the registry turns it on). The batch file's %1...%n are the
// rest split at blanks, "," ";" and "=" outside quotes, and %~n drops the
// quotes around one. So an argument in quotes arrives in %~n as it is, a
// trailing backslash too, but for % and line breaks: no quoting keeps those.
bool NeedsQuotes(const String& aArgument, bool aBatchFile) {
  if (aArgument.empty()) return true;  // bare, it would vanish
  for (Char c : aArgument) {
    // A blank or control character would split it, for Tarvek's splitter and
    // for the Microsoft rules alike.
    if (c <= u' ') return true;
    // A setup that is a batch file is run by cmd.exe, which reads these bare
    // as its own: "a&b" would run b. A program may hand them to cmd.exe too.
    if (c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'^') return true;
    if (aBatchFile && (c == u',' || c == u';' || c == u'=')) return true;
  }
  return false;
}

Char LowerAscii(Char c) { return c >= u'A' && c <= u'Z' ? static_cast<Char>(c - u'A' + u'a') : c; }

}  // namespace

TCommandLine::TCommandLine(const String& aCommandLine, const String& aModulePath) : fModulePath(aModulePath) {
  TSplitter s(aCommandLine);
  if (!s.SkipGap()) return;
  s.Next();  // the program name: argument 0 comes from the module instead
  while (s.SkipGap()) fArgs.push_back(s.Next());
}

String TCommandLine::ParamStr(int aIndex) const {
  if (aIndex == 0) return fModulePath;
  if (aIndex < 0 || aIndex > ParamCount()) return String();
  return fArgs[aIndex - 1];
}

String QuoteParams(const TCommandLine& aArgs, int aFirst, bool aBatchFile) {
  String out;
  for (int i = aFirst < 1 ? 1 : aFirst; i <= aArgs.ParamCount(); ++i) {
    const String arg = aArgs.ParamStr(i);
    if (NeedsQuotes(arg, aBatchFile))
      out += u'"' + arg + u'"';
    else
      out += arg;
    out += u' ';
  }
  return out;
}

bool IsBatchFile(const String& aPath) {
  if (aPath.size() < 4 || aPath[aPath.size() - 4] != u'.') return false;
  String extension;
  for (size_t i = aPath.size() - 3; i < aPath.size(); ++i) extension += LowerAscii(aPath[i]);
  return extension == u"bat" || extension == u"cmd";
}

TBatchChange BatchChange(const String& aText) {
  for (Char c : aText) {
    if (c == u'%') return bcPercent;
    if (c == u'\r' || c == u'\n') return bcLineBreak;
  }
  return bcNone;
}
