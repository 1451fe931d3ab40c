#pragma once
// Command lines as the other side writes and reads them.
#include <vector>

#include "Platform/Rtl/String.h"

String Quoted(const String& aText);
// One argument as a caller writes it on Tarvek's command line: in quotes only
// when it holds a blank.
String OnCommandLine(const String& aArgument);
// Every argument quoted, one blank between them: the way Tarvek hands arguments on.
String QuotedArguments(const std::vector<String>& aArguments);
// `"aExe" aTail`: aTail as given, not re-quoted, so the caller controls
// exactly what the program's splitter sees.
String CommandLineOf(const String& aExe, const String& aTail);
// The arguments as CommandLineToArgvW splits them, the program's name first;
// none when it cannot.
std::vector<String> SplitLikeTheSystem(const String& aLine);
// The raw command line after the program's own (quoted or bare) first item.
String AfterProgramName(const String& aLine);
