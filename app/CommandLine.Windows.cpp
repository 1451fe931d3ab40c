#include "app/CommandLine.Windows.h"

#include <windows.h>

#include "InHouse/Routines/WinPas.h"
#include "Platform/Win/WideText.h"

namespace {

// The bytes that change how a command line is read, by the Microsoft rules
// (quote, backslash, white space) or by cmd.exe (& | < > ^). A NUL would
// end it.
bool ChangesTheLine(unsigned char aByte) {
  return aByte <= ' ' || aByte == '"' || aByte == '\\' || aByte == '&' || aByte == '|' || aByte == '<' ||
         aByte == '>' || aByte == '^';
}

// U+FF02, as Unicode names a character.
String CodePoint(char32_t aCharacter) {
  String digits = UIntToHex(aCharacter);
  return u"U+" + String(digits.size() < 4 ? 4 - digits.size() : 0, u'0') + digits;
}

String ByteName(unsigned char aByte) {
  if (aByte == '"') return u"a double quote";
  if (aByte == '\\') return u"a backslash";
  if (aByte == ' ') return u"a blank";
  if (aByte < ' ') return u"a control character";
  return String(1, static_cast<Char>(aByte));
}

// aWhat is "argument" or "path".
String BestFitRefusal(const String& aWhat, const String& aText, const TBestFit& aFit) {
  return u"The " + aWhat + u" \"" + ShortenedForMessage(aText) +
         u"\" cannot be handed on: the ANSI code page " + IntToStr(static_cast<int>(GetACP())) + u" turns " +
         CodePoint(aFit.Character) + u" in it into " + ByteName(aFit.Becomes) + u".";
}

String BatchRefusal(const String& aWhat, const String& aText, TBatchChange aChange) {
  String why = aChange == bcPercent ? u"cmd.exe would read % in it as the start of a variable"
                                    : u"cmd.exe does not keep a line break in it";
  return u"The " + aWhat + u" \"" + ShortenedForMessage(aText) + u"\" cannot be handed to a batch file: " +
         why + u".";
}

// Why aText (the program's path or one of its arguments) cannot be handed
// on; empty when it can.
String Refusal(const String& aWhat, const String& aText, bool aBatchFile) {
  if (std::optional<TBestFit> fit = FindBestFit(aText)) return BestFitRefusal(aWhat, aText, *fit);
  if (aBatchFile)
    if (TBatchChange change = BatchChange(aText); change != bcNone) return BatchRefusal(aWhat, aText, change);
  return String();
}

}  // namespace

// A program built for the ANSI code page (GetCommandLineA, the C run-time's
// main) reads the command line as the system converts it, and the
// conversion maps a character the code page lacks to a look-alike where it
// has one: U+FF02 becomes a real quote under 1252, U+00A5 a backslash under
// 932. Each character is converted alone, as the conversion works character
// by character; a two-byte character of a DBCS code page is one the code
// page holds, and the C run-time reads it whole.
std::optional<TBestFit> FindBestFit(const String& aText) {
  for (size_t i = 0; i < aText.size();) {
    size_t units = 1;
    char32_t character = aText[i];
    if (character >= 0xD800 && character <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
        aText[i + 1] <= 0xDFFF) {
      units = 2;
      character = 0x10000 + ((character - 0xD800) << 10) + (aText[i + 1] - 0xDC00);
    }
    if (character >= 0x80) {  // ASCII is itself in every ANSI code page
      char bytes[8];
      int n = WideCharToMultiByte(CP_ACP, 0, WStr(aText.c_str() + i), static_cast<int>(units), bytes,
                                  static_cast<int>(sizeof bytes), nullptr, nullptr);
      if (n == 1 && ChangesTheLine(static_cast<unsigned char>(bytes[0])))
        return TBestFit{i, character, static_cast<unsigned char>(bytes[0])};
    }
    i += units;
  }
  return std::nullopt;
}

// The program's path is argument 0 of its command line, so it is checked as
// its arguments are. The mutex and close-message names stay in Tarvek, which
// reads them as UTF-16: no other program sees them.
THandedOn HandOnParams(const TCommandLine& aArgs) {
  const String exe = aArgs.ParamStr(4);
  const bool batch = IsBatchFile(exe);
  THandedOn out{QuoteParams(aArgs, 5, batch), Refusal(u"path", exe, batch)};
  for (int i = 5; out.Refusal.empty() && i <= aArgs.ParamCount(); ++i)
    out.Refusal = Refusal(u"argument", aArgs.ParamStr(i), batch);
  return out;
}
