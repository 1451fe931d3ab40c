#pragma once
// The Windows side of handing arguments on: how a program that reads its
// command line in the ANSI code page sees them, and the refusal of what
// would not arrive as given.
#include <cstddef>
#include <optional>

#include "Platform/Rtl/String.h"
#include "app/CommandLine.h"

// A character that the user's ANSI code page turns ("best fit") into another
// one that changes how a command line is read: a double quote, a backslash, a
// blank or a control character, or & | < > ^.
struct TBestFit {
  size_t Index;           // in the text, in UTF-16 code units
  char32_t Character;     // as given
  unsigned char Becomes;  // the ANSI byte it turns into
};

// The first such character of aText, by the system's own conversion; none
// when every character stays itself, becomes "?" or becomes a harmless one.
std::optional<TBestFit> FindBestFit(const String& aText);

// What ExeFilePath is handed: its parameters, or why they cannot be handed on.
struct THandedOn {
  String Params;   // arguments 5 onward, quoted for the program or batch file
  String Refusal;  // the text that says why not; empty when they can
};

// Argument 4 is the program, arguments 5 onward its arguments.
THandedOn HandOnParams(const TCommandLine& aArgs);
