// Any array of arguments through the client header, Tarvek and on to the
// setup. An array the header takes is written onto Tarvek's command line,
// read back by Tarvek's splitter, handed on by Tarvek's quoting rule as the
// shell starts the setup, and read by each reader of the setup's line:
// every item arrives exactly as given, and both lines fit the system's
// limit. An array it refuses names an argument that would not arrive so,
// alone, after arguments that would; or, refused for a line's length, every
// item would arrive and that line is too long.
//
// Input: the first byte picks the launch (kLaunches) with its low bits,
// and with its top bit lets long arguments be made; then the arguments,
// each ended by a 0 byte, the last one by the end of the input. Bytes 1 to
// 0x7F stand for themselves, 0x80 to 0xFC for kOthers, 0xFE lo hi for the
// UTF-16 code unit hi:lo (0 is left out: an argument is a C string), and
// 0xFD n, where long arguments may be made, repeats the last character
// n * 128 times (to reach the lines' limits; about 35,000 in all at most).
// Long arguments are slow to check, so half the inputs have none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "client/TarvekClient.h"
#include "tests/support/MicrosoftRules.h"

namespace {

constexpr size_t kMaxCommandLine = 32767;  // the system's limit, the closing NUL included

struct TLaunch {
  TarvekMode mode;
  const char16_t* mutexName;
  const char16_t* closeMessageName;  // null: none ("*")
  const char16_t* target;
};
// Names with blanks and with the prefixes, a UNC path. (A .bat or .cmd setup
// comes here with the reader of batch files below.)
const TLaunch kLaunches[] = {
    {TARVEK_RUN_SETUP, u"Velmora.SingleInstance", u"Velmora.Close", u"C:\\Program Files\\Velmora\\Setup.exe"},
    {TARVEK_OPEN_PROGRAM, u"Global\\Velmora Instance", nullptr, u"C:\\Velmora\\Velmora.exe"},
    {TARVEK_RUN_SETUP, u"Local\\Velmora", u"Velmora close", u"\\\\server\\share\\Setup Dir\\Setup.exe"},
    {TARVEK_RUN_SETUP, u"m", u"*", u"C:\\S.exe"},
};
const char16_t kTarvek[] = u"C:\\Program Files\\Velmora\\Tarvek.exe";

// Beyond ASCII: blanks of other kinds, letters, CJK, surrogates (paired and
// lone), and characters that a code page's best fit may turn into ASCII
// ones (quotes, backslashes, cmd.exe's, the percent sign).
const char16_t kOthers[] = {
    0x00A0, 0x00AD, 0x00C4, 0x00D6, 0x00DC, 0x00DF, 0x00E9, 0x00FC, 0x0130, 0x0131, 0x02BA, 0x02DD, 0x0300,
    0x0391, 0x0410, 0x05D0, 0x0627, 0x0085, 0x1680, 0x2000, 0x2002, 0x2007, 0x200B, 0x2018, 0x2019, 0x201C,
    0x201D, 0x2028, 0x2029, 0x202F, 0x2033, 0x2044, 0x205F, 0x20A9, 0x2215, 0x2216, 0x2223, 0x2260, 0x226A,
    0x226B, 0x2303, 0x29F5, 0x3000, 0x301D, 0x301E, 0x65E5, 0x672C, 0x8A9E, 0xD800, 0xD83D, 0xDE00, 0xDFFF,
    0xFE68, 0xFEFF, 0xFF02, 0xFF05, 0xFF06, 0xFF0F, 0xFF1C, 0xFF1E, 0xFF3C, 0xFF3E, 0xFF5C, 0xFFFD, 0xFFFF,
    0x00A5, 0x00A6, 0x00AB, 0x00BB, 0x00B4, 0x02C6, 0x02DC, 0x2039, 0x203A, 0x2032, 0x00B8, 0x2010, 0x2013,
};

// One argument that takes either line past its limit, with some to spare;
// more only slows the run.
constexpr size_t kMostRepeated = kMaxCommandLine + 2048;

std::vector<String> Decode(const uint8_t* aData, size_t aSize, bool aLong) {
  std::vector<String> arguments;
  size_t repeated = 0;
  if (aSize == 0) return arguments;
  arguments.emplace_back();
  for (size_t i = 0; i < aSize; ++i) {
    String& arg = arguments.back();
    uint8_t b = aData[i];
    if (b == 0) {
      arguments.emplace_back();
    } else if (b < 0x80) {
      arg.push_back(static_cast<char16_t>(b));
    } else if (b < 0xFD) {
      arg.push_back(kOthers[(b - 0x80) % std::size(kOthers)]);
    } else if (b == 0xFD && aLong && i + 1 < aSize) {
      size_t n = std::min(size_t{aData[++i]} * 128, kMostRepeated - repeated);
      repeated += n;
      arg.append(n, arg.empty() ? u'a' : arg.back());
    } else if (b == 0xFE && i + 2 < aSize) {
      auto unit = static_cast<char16_t>(aData[i + 1] | aData[i + 2] << 8);
      i += 2;
      if (unit != 0) arg.push_back(unit);
    }
  }
  return arguments;
}

std::wstring Wide(const String& aText) { return {aText.begin(), aText.end()}; }
String FromWide(const wchar_t* aText, size_t aLength) {
  String s;
  for (size_t i = 0; i < aLength; ++i) s.push_back(static_cast<char16_t>(aText[i]));
  return s;
}

// A TarvekLaunch over wide copies of the texts (wchar_t is not char16_t here).
class TWideLaunch {
 public:
  TWideLaunch(const TLaunch& aLaunch, const std::vector<String>& aArguments)
      : fMutexName(Wide(aLaunch.mutexName)),
        fCloseMessageName(aLaunch.closeMessageName ? Wide(aLaunch.closeMessageName) : std::wstring()),
        fTarget(Wide(aLaunch.target)),
        fTarvek(Wide(kTarvek)) {
    for (const String& a : aArguments) fArguments.push_back(Wide(a));
    for (const std::wstring& a : fArguments) fPointers.push_back(a.c_str());
    fLaunch.mode = aLaunch.mode;
    fLaunch.mutexName = fMutexName.c_str();
    fLaunch.closeMessageName = aLaunch.closeMessageName ? fCloseMessageName.c_str() : nullptr;
    fLaunch.target = fTarget.c_str();
    fLaunch.arguments = fPointers.data();
    fLaunch.argumentCount = fPointers.size();
  }
  TWideLaunch(const TWideLaunch&) = delete;
  TWideLaunch& operator=(const TWideLaunch&) = delete;

  // What TarvekStart decides before it asks the system anything.
  TarvekResult Check(TarvekFault& aFault) const {
    TarvekResult r = TarvekDetail_CheckLaunch(&fLaunch, TarvekDetail_CArgument, fPointers.data(), &aFault);
    TarvekDetail_Line line;
    if (r == TARVEK_OK)
      r = TarvekDetail_MeasureLine(&line, &fLaunch, fTarvek.c_str(), TarvekDetail_CArgument, fPointers.data(),
                                   &aFault);
    return r;
  }
  // Tarvek's command line as the header writes it, checked or not.
  String TarvekLine() const {
    TarvekDetail_Line line{nullptr, 0};
    TarvekDetail_PutLine(&line, &fLaunch, fTarvek.c_str(), TarvekDetail_CArgument, fPointers.data());
    std::vector<wchar_t> text(line.length + 1);
    line.text = text.data();
    line.length = 0;
    TarvekDetail_PutLine(&line, &fLaunch, fTarvek.c_str(), TarvekDetail_CArgument, fPointers.data());
    return FromWide(text.data(), line.length);
  }

 private:
  std::wstring fMutexName, fCloseMessageName, fTarget, fTarvek;
  std::vector<std::wstring> fArguments;
  std::vector<const wchar_t*> fPointers;
  TarvekLaunch fLaunch{};
};

// How a started program reads the line that it gets.
struct TReader {
  const char* name;
  // The line, and each item it should give, as the program sees them (an
  // ANSI view: a code page's best fit); null for the line as it is.
  String (*view)(const String& aText);
  std::vector<String> (*split)(const String& aLine);
};
std::vector<String> ShellSplit(const String& aLine) {
  return SplitByMicrosoftRules(aLine, TMicrosoftReader::Shell);
}
std::vector<String> RuntimeSplit(const String& aLine) {
  return SplitByMicrosoftRules(aLine, TMicrosoftReader::CRuntime);
}
const TReader kReaders[] = {
    {"CommandLineToArgvW", nullptr, ShellSplit}, {"the C run-time", nullptr, RuntimeSplit},
    // The ANSI view comes here: a program that reads GetCommandLineA (a
    // narrow main) sees the line through its code page's best fit, which
    // must not change where an argument ends: {"the C run-time, code page
    // N", <the line through code page N's best fit>, RuntimeSplit}.
    // So does cmd.exe's reading of %1 to %n for a .bat or .cmd setup, for
    // the launches of such setups only.
};

std::string Show(const String& aText) {
  std::string out = "\"";
  for (char16_t c : aText) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out + "\"";
}
std::string Show(const std::vector<String>& aItems) {
  std::string out = "[";
  for (const String& i : aItems) out += (out.size() > 1 ? ", " : "") + Show(i);
  return out + "]";
}

// What becomes of an array on its way to the setup.
struct TCarried {
  std::optional<std::string> fault;  // where an item does not arrive as given
  size_t tarvekLine = 0, handedOn = 0;
};

TCarried Carry(const TLaunch& aLaunch, const std::vector<String>& aArguments) {
  TCarried c;
  String line = TWideLaunch(aLaunch, aArguments).TarvekLine();
  c.tarvekLine = line.size();
  std::vector<String> items = {aLaunch.mode == TARVEK_RUN_SETUP ? u"wait" : u"open", aLaunch.mutexName,
                               aLaunch.closeMessageName ? aLaunch.closeMessageName : u"*", aLaunch.target};
  items.insert(items.end(), aArguments.begin(), aArguments.end());
  TCommandLine read(line, kTarvek);
  std::vector<String> got;
  for (int i = 1; i <= read.ParamCount(); ++i) got.push_back(read.ParamStr(i));
  if (got != items) {
    c.fault = "Tarvek reads " + Show(got);
    return c;
  }
  // As the shell starts the setup: its path in quotes, a blank, the parameters.
  String handedOn = u"\"" + read.ParamStr(4) + u"\" " + QuoteParams(read, 5);
  c.handedOn = handedOn.size();
  std::vector<String> want(items.begin() + 3, items.end());
  for (const TReader& reader : kReaders) {
    std::vector<String> expected = want;
    if (reader.view)
      for (String& e : expected) e = reader.view(e);
    got = reader.split(reader.view ? reader.view(handedOn) : handedOn);
    if (got != expected) {
      c.fault = std::string(reader.name) + " reads " + Show(got) + " from " + Show(handedOn);
      return c;
    }
  }
  return c;
}

bool Fits(size_t aLength) { return aLength + 1 <= kMaxCommandLine; }

[[noreturn]] void Fail(const std::string& aWhat, const std::vector<String>& aArguments) {
  std::fprintf(stderr, "%s\n  arguments: %s\n", aWhat.c_str(), Show(aArguments).c_str());
  std::abort();
}

const TarvekResult kArgumentRefusals[] = {TARVEK_E_EMPTY, TARVEK_E_DOUBLE_QUOTE, TARVEK_E_TRAILING_BACKSLASH};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TLaunch& launch = kLaunches[(data[0] & 0x7F) % std::size(kLaunches)];
  const std::vector<String> arguments = Decode(data + 1, size - 1, (data[0] & 0x80) != 0);
  TarvekFault fault{};
  const TarvekResult r = TWideLaunch(launch, arguments).Check(fault);
  const std::string result = "result " + std::to_string(r);

  if (r == TARVEK_OK) {
    TCarried c = Carry(launch, arguments);
    if (c.fault) Fail("taken, yet " + *c.fault, arguments);
    if (!Fits(c.tarvekLine) || !Fits(c.handedOn))
      Fail("taken, yet a line is too long: " + std::to_string(c.tarvekLine) + ", " +
               std::to_string(c.handedOn),
           arguments);
    return 0;
  }

  if (fault.item == TARVEK_ITEM_ARGUMENT) {
    const size_t named = fault.argument;
    if (named >= arguments.size()) Fail(result + " names argument " + std::to_string(named), arguments);
    if (std::find(std::begin(kArgumentRefusals), std::end(kArgumentRefusals), r) ==
        std::end(kArgumentRefusals))
      Fail(result + " for an argument", arguments);
    if (!Carry(launch, {arguments[named]}).fault)
      Fail(result + " for argument " + std::to_string(named) + ", which arrives", arguments);
    for (size_t i = 0; i < named; ++i)
      if (std::optional<std::string> f = Carry(launch, {arguments[i]}).fault)
        Fail(result + " names argument " + std::to_string(named) + " after " + std::to_string(i) +
                 ", which does not arrive: " + *f,
             arguments);
    return 0;
  }

  TCarried c = Carry(launch, arguments);
  if (fault.item != TARVEK_ITEM_NONE || c.fault)
    Fail(result + " for item " + std::to_string(fault.item) + (c.fault ? "; " + *c.fault : ""), arguments);
  // The header measures the setup's line first, then Tarvek's.
  const bool tooLong = r == TARVEK_E_PARAMETERS_TOO_LONG
                           ? !Fits(c.handedOn)
                           : r == TARVEK_E_COMMAND_LINE_TOO_LONG && Fits(c.handedOn) && !Fits(c.tarvekLine);
  if (!tooLong)
    Fail(result + " for lines of " + std::to_string(c.tarvekLine) + " and " + std::to_string(c.handedOn),
         arguments);
  return 0;
}
