// Any array of arguments through the client header, Tarvek and on to the
// setup. An array the header takes is written onto Tarvek's command line,
// read back by Tarvek's splitter, handed on by Tarvek's quoting rule (a
// batch file's too) as the shell starts the setup, and read by each reader
// of the setup's line: by the Microsoft rules, in UTF-16 and as a program
// of the ANSI code page sees the line, and for a batch file by cmd.exe.
// Every item arrives exactly as given (in the ANSI view, as its image in
// the code page), and both lines fit the system's limit. An array it
// refuses names an argument that would not arrive so, alone, after
// arguments that would: one with a character that the code page turns into
// a byte that changes how the line is read, one with what cmd.exe changes
// on its way to a batch file, or one that is not carried as given; or,
// refused for a line's length, every item would arrive and that line is
// too long.
//
// Input: the first byte picks the launch (kLaunches) with its low six bits,
// the ANSI code page (1252 or 932) with bit 6, and with its top bit lets
// long arguments be made; then the arguments, each ended by a 0 byte, the
// last one by the end of the input. Bytes 1 to 0x7F stand for themselves,
// 0x80 to 0xFB for kOthers, 0xFC n for the n-th character beyond ASCII that
// the code page turns into ASCII punctuation, a blank or a control
// character, 0xFE lo hi for the UTF-16 code unit hi:lo (0 is left out: an
// argument is a C string), and 0xFD n, where long arguments may be made,
// repeats the last character n * 128 times (to reach the lines' limits;
// about 35,000 in all at most). Long arguments are slow to check, so half
// the inputs have none.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "client/TarvekClient.h"
#include "tests/support/MicrosoftRules.h"

namespace {

constexpr size_t kMaxCommandLine = 32767;  // the system's limit, the closing NUL included

// ---- The ANSI code pages ----

// A code page as the system converts to it: the bytes of each UTF-16 code
// unit alone and of any surrogate pair, and which bytes lead a character of
// two. Read from fuzz/data/CodePage<N>.txt, which tests/tools/DumpCodePage.cpp
// wrote from WideCharToMultiByte under Wine (tools.CodePageTables holds
// them against it).
struct TCodePage {
  unsigned number = 0;
  std::vector<std::string> units = std::vector<std::string>(0x10000);
  std::string pair;
  std::array<bool, 256> lead{};
  // Characters beyond ASCII that become one ASCII byte other than a letter,
  // a digit or "?": where a look-alike may change the line.
  std::vector<char16_t> toAscii;
};

std::string Bytes(const std::string& aHex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < aHex.size(); i += 2)
    bytes += static_cast<char>(std::stoul(aHex.substr(i, 2), nullptr, 16));
  return bytes;
}

[[noreturn]] void Broken(const std::string& aFile, const std::string& aWhy) {
  std::fprintf(stderr, "%s: %s\n", aFile.c_str(), aWhy.c_str());
  std::abort();
}

TCodePage LoadCodePage(unsigned aNumber) {
  const std::string file = std::string(TARVEK_FUZZ_DATA) + "/CodePage" + std::to_string(aNumber) + ".txt";
  std::ifstream in(file);
  if (!in) Broken(file, "cannot be read");
  TCodePage page;
  std::string line, fallback;
  std::vector<std::pair<size_t, std::string>> listed;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key;
    if (key == "codepage") {
      words >> page.number;
    } else if (key == "lead") {
      while (words >> value) {
        unsigned first = std::stoul(value.substr(0, 2), nullptr, 16),
                 last = std::stoul(value.substr(3), nullptr, 16);
        for (unsigned b = first; b <= last && b < 256; ++b) page.lead[b] = true;
      }
    } else if (key == "pair") {
      words >> value;
      page.pair = Bytes(value);
    } else if (key == "default") {
      words >> value;
      fallback = Bytes(value);
    } else if (!key.empty() && key[0] != '#') {
      words >> value;
      listed.emplace_back(std::stoul(key, nullptr, 16), Bytes(value));
    }
  }
  if (page.number != aNumber || page.pair.empty() || fallback.empty() || listed.empty())
    Broken(file, "is not a table of code page " + std::to_string(aNumber));
  std::fill(page.units.begin(), page.units.end(), fallback);
  for (const auto& [unit, bytes] : listed) page.units.at(unit) = bytes;
  for (size_t u = 0x80; u < page.units.size(); ++u) {
    const std::string& b = page.units[u];
    if (b.size() == 1 && static_cast<unsigned char>(b[0]) < 0x80 &&
        !std::isalnum(static_cast<unsigned char>(b[0])) && b[0] != '?')
      page.toAscii.push_back(static_cast<char16_t>(u));
  }
  if (page.toAscii.empty()) Broken(file, "has no character beyond ASCII that becomes ASCII punctuation");
  return page;
}

const TCodePage& CodePage(bool aSecond) {
  static const TCodePage pages[] = {LoadCodePage(1252), LoadCodePage(932)};
  return pages[aSecond ? 1 : 0];
}

// The code page of the input being run: the header's ANSI code page, and the
// one the setup reads in.
const TCodePage* gCodePage = &CodePage(false);

bool IsPair(const char16_t* aText, size_t aLeft) {
  return aLeft >= 2 && aText[0] >= 0xD800 && aText[0] <= 0xDBFF && aText[1] >= 0xDC00 && aText[1] <= 0xDFFF;
}

// aText as the code page has it: each unit alone, each pair as one.
std::string Image(const char16_t* aText, size_t aUnits) {
  std::string bytes;
  for (size_t i = 0; i < aUnits;) {
    const bool pair = IsPair(aText + i, aUnits - i);
    bytes += pair ? gCodePage->pair : gCodePage->units[aText[i]];
    i += pair ? 2 : 1;
  }
  return bytes;
}

// Bytes as a program of the code page reads them, one character at a time: a
// lead byte and the byte after it are one (kept as lead * 256 + trail, which
// no rule reads), any other byte is itself.
String ReadAnsi(const std::string& aBytes) {
  String characters;
  for (size_t i = 0; i < aBytes.size(); ++i) {
    auto b = static_cast<unsigned char>(aBytes[i]);
    if (gCodePage->lead[b] && i + 1 < aBytes.size())
      characters.push_back(static_cast<char16_t>(b << 8 | static_cast<unsigned char>(aBytes[++i])));
    else
      characters.push_back(b);
  }
  return characters;
}

String AnsiView(const String& aText) { return ReadAnsi(Image(aText.data(), aText.size())); }

// The bytes that change how a line is read when a character becomes one:
// Tarvek quotes by them (white space, control characters, & | < > ^, which
// cmd.exe acts on), and the Microsoft rules read " and \.
bool ChangesTheLine(unsigned char aByte) {
  return aByte <= ' ' || aByte == '"' || aByte == '\\' || aByte == '&' || aByte == '|' || aByte == '<' ||
         aByte == '>' || aByte == '^';
}

struct TBestFit {
  String character;
  unsigned char becomes;
};
// The first character of aText that the code page turns into such a byte,
// not being that byte itself.
std::optional<TBestFit> BestFitIn(const String& aText) {
  for (size_t i = 0; i < aText.size();) {
    const size_t units = IsPair(aText.data() + i, aText.size() - i) ? 2 : 1;
    const std::string b = Image(aText.data() + i, units);
    const auto byte = static_cast<unsigned char>(b[0]);
    if (b.size() == 1 && ChangesTheLine(byte) && (units == 2 || aText[i] != byte))
      return TBestFit{aText.substr(i, units), byte};
    i += units;
  }
  return std::nullopt;
}

}  // namespace

// The header's ANSI conversion, as WideCharToMultiByte(CP_ACP, 0, ...) makes it.
extern "C" int TarvekHost_ToAnsi(const wchar_t* text, int units, char* bytes, int size) {
  String utf16;
  for (int i = 0; i < units; ++i) utf16.push_back(static_cast<char16_t>(text[i]));
  const std::string image = Image(utf16.data(), utf16.size());
  if (image.size() > static_cast<size_t>(size)) return 0;
  std::copy(image.begin(), image.end(), bytes);
  return static_cast<int>(image.size());
}

namespace {

struct TLaunch {
  TarvekMode mode;
  const char16_t* mutexName;
  const char16_t* closeMessageName;  // null: none ("*")
  const char16_t* target;
  bool batchFile;  // run by cmd.exe: said here, not asked of the code that decides it
};
// Names with blanks and with the prefixes, a UNC path, batch files in
// either case, and a program whose name holds ".cmd".
const TLaunch kLaunches[] = {
    {TARVEK_RUN_SETUP, u"Velmora.SingleInstance", u"Velmora.Close", u"C:\\Program Files\\Velmora\\Setup.exe",
     false},
    {TARVEK_OPEN_PROGRAM, u"Global\\Velmora Instance", nullptr, u"C:\\Velmora\\Velmora.exe", false},
    {TARVEK_RUN_SETUP, u"Local\\Velmora", u"Velmora close", u"\\\\server\\share\\Setup Dir\\Setup.exe",
     false},
    {TARVEK_RUN_SETUP, u"m", u"*", u"C:\\S.exe", false},
    {TARVEK_RUN_SETUP, u"Velmora.SingleInstance", u"Velmora.Close", u"C:\\Program Files\\Velmora\\Setup.cmd",
     true},
    {TARVEK_RUN_SETUP, u"Local\\Velmora", nullptr, u"\\\\server\\share\\Setup Dir\\Install.BAT", true},
    {TARVEK_OPEN_PROGRAM, u"m", u"*", u"C:\\S.bat", true},
    {TARVEK_RUN_SETUP, u"m", u"*", u"C:\\Setup.cmd.exe", false},
};
const char16_t kTarvek[] = u"C:\\Program Files\\Velmora\\Tarvek.exe";

// Beyond ASCII: blanks of other kinds, letters, CJK, surrogates (paired and
// lone), characters that a code page's best fit may turn into ASCII ones
// (quotes, backslashes, cmd.exe's, the percent sign), and characters of
// two bytes in 932 whose second is \ | ^ or ~.
const char16_t kOthers[] = {
    0x00A0, 0x00AD, 0x00C4, 0x00D6, 0x00DC, 0x00DF, 0x00E9, 0x00FC, 0x0130, 0x0131, 0x02BA, 0x02DD, 0x0300,
    0x0391, 0x0410, 0x05D0, 0x0627, 0x0085, 0x1680, 0x2000, 0x2002, 0x2007, 0x200B, 0x2018, 0x2019, 0x201C,
    0x201D, 0x2028, 0x2029, 0x202F, 0x2033, 0x2044, 0x205F, 0x20A9, 0x2215, 0x2216, 0x2223, 0x2260, 0x226A,
    0x226B, 0x2303, 0x29F5, 0x3000, 0x301D, 0x301E, 0x65E5, 0x672C, 0x8A9E, 0xD800, 0xD83D, 0xDE00, 0xDFFF,
    0xFE68, 0xFEFF, 0xFF02, 0xFF05, 0xFF06, 0xFF0F, 0xFF1C, 0xFF1E, 0xFF3C, 0xFF3E, 0xFF5C, 0xFFFD, 0xFFFF,
    0x00A5, 0x00A6, 0x00AB, 0x00BB, 0x00B4, 0x02C6, 0x02DC, 0x2039, 0x203A, 0x2032, 0x00B8, 0x2010, 0x2013,
    0x30BD, 0x8868, 0x80FD, 0x5341, 0x30DD, 0x30BF, 0x203E, 0xFF71, 0xFF9F, 0xFFE5, 0x2225, 0xFF5E, 0x301C,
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
    } else if (b < 0xFC) {
      arg.push_back(kOthers[(b - 0x80) % std::size(kOthers)]);
    } else if (b == 0xFC && i + 1 < aSize) {
      const std::vector<char16_t>& toAscii = gCodePage->toAscii;
      arg.push_back(toAscii[aData[++i] % toAscii.size()]);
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

// ---- cmd.exe running a batch file ----

// The shell runs a batch file as CreateProcess does, `cmd.exe /c "<line>"`
// with the line `"path" parameters`; the line after /c begins with a quote
// and holds more than two, so cmd.exe drops the first and the last. (Only
// a line of two quotes around an existing file keeps them, which the quoted
// path inside never gives.) Then, in this order: %NAME% is expanded wherever
// it stands, in quotes too, where any name may be set; every CR is dropped,
// and an LF ends the line; outside quotes ^ takes the next character as
// text, & and | end the command, and < and > take the word after them (with
// a handle's digit before them) for a file. The rest, split at blanks, ","
// ";" and "=" outside quotes (runs of them as one), is %0 to %n, each with
// its quotes; %~n drops a leading and a trailing one.
String AfterSlashC(const String& aLine) {
  String line = u"\"" + aLine + u"\"";
  if (std::count(line.begin(), line.end(), u'"') > 2) {
    line.erase(0, 1);
    line.erase(line.rfind(u'"'), 1);
  }
  return line;
}

String Expanded(const String& aLine) {
  String out;
  for (size_t i = 0; i < aLine.size(); ++i) {
    size_t close = aLine[i] == u'%' ? aLine.find(u'%', i + 1) : String::npos;
    if (close != String::npos && close > i + 1) {
      out += u"{" + aLine.substr(i + 1, close - i - 1) + u"}";  // its value, never the text %NAME%
      i = close;
    } else {
      out.push_back(aLine[i]);
    }
  }
  return out;
}

bool SplitsForCmd(Char c) {
  return c == u' ' || c == u'\t' || c == 0x0B || c == 0x0C || c == u',' || c == u';' || c == u'=';
}
bool IsCmdBlank(Char c) { return c == u' ' || c == u'\t'; }

// The command that runs the batch file, its operators and escapes read.
String BatchCommand(const String& aLine) {
  String line;
  for (Char c : aLine) {
    if (c == u'\n') break;
    if (c != u'\r') line.push_back(c);
  }
  String out;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const Char c = line[i];
    if (c == u'"') quoted = !quoted;
    if (!quoted && c != u'"') {
      if (c == u'^') {
        if (i + 1 < line.size()) out.push_back(line[++i]);
        continue;
      }
      if (c == u'&' || c == u'|') break;
      if (c == u'<' || c == u'>') {
        if (!out.empty() && out.back() >= u'0' && out.back() <= u'9' &&
            (out.size() == 1 || IsCmdBlank(out.end()[-2])))
          out.pop_back();
        if (i + 1 < line.size() && line[i + 1] == u'>') ++i;
        if (i + 2 < line.size() && line[i + 1] == u'&' && line[i + 2] >= u'0' && line[i + 2] <= u'9') i += 2;
        while (i + 1 < line.size() && IsCmdBlank(line[i + 1])) ++i;
        for (bool inFile = false; i + 1 < line.size(); ++i) {
          const Char f = line[i + 1];
          if (!inFile && (IsCmdBlank(f) || f == u'&' || f == u'|' || f == u'<' || f == u'>')) break;
          if (f == u'"') inFile = !inFile;
        }
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

String WithoutQuotes(String aWord) {
  if (!aWord.empty() && aWord.front() == u'"') aWord.erase(0, 1);
  if (!aWord.empty() && aWord.back() == u'"') aWord.pop_back();
  return aWord;
}

// %~0 to %~n.
std::vector<String> BatchSplit(const String& aLine) {
  const String command = BatchCommand(Expanded(AfterSlashC(aLine)));
  std::vector<String> words;
  for (size_t i = 0;;) {
    while (i < command.size() && SplitsForCmd(command[i])) ++i;
    if (i >= command.size()) break;
    String word;
    for (bool quoted = false; i < command.size() && (quoted || !SplitsForCmd(command[i])); ++i) {
      if (command[i] == u'"') quoted = !quoted;
      word.push_back(command[i]);
    }
    words.push_back(WithoutQuotes(word));
  }
  return words;
}

// What cmd.exe changes on the way to a batch file, in quotes or not.
bool ChangedByCmd(const String& aText) { return aText.find_first_of(u"%\r\n") != String::npos; }

// ---- The setup's readers ----

// How a started program reads the line that it gets.
struct TReader {
  const char* name;
  bool batchFilesOnly;
  // The line as the program reads it, split.
  std::vector<String> (*split)(const String& aLine);
  // Each item as it should come out; null: as given.
  String (*view)(const String& aItem);
};
std::vector<String> ShellSplit(const String& aLine) {
  return SplitByMicrosoftRules(aLine, TMicrosoftReader::Shell);
}
std::vector<String> RuntimeSplit(const String& aLine) {
  return SplitByMicrosoftRules(aLine, TMicrosoftReader::CRuntime);
}
// A program built for the ANSI code page (GetCommandLineA, a narrow main)
// gets the line through the code page, and its C run-time splits the bytes,
// a character of two bytes read whole.
std::vector<String> AnsiRuntimeSplit(const String& aLine) {
  return SplitByMicrosoftRules(AnsiView(aLine), TMicrosoftReader::CRuntime);
}
// Every reader for every target: a batch file may hand %* on to a program.
const TReader kReaders[] = {
    {"CommandLineToArgvW", false, ShellSplit, nullptr},
    {"the C run-time", false, RuntimeSplit, nullptr},
    {"the C run-time in the ANSI code page", false, AnsiRuntimeSplit, AnsiView},
    {"cmd.exe's %~0 to %~n", true, BatchSplit, nullptr},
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
  // As the shell starts the setup: its path in quotes, a blank, the
  // parameters, quoted as Tarvek decides for the path it read.
  String handedOn = u"\"" + read.ParamStr(4) + u"\" " + QuoteParams(read, 5, IsBatchFile(read.ParamStr(4)));
  c.handedOn = handedOn.size();
  std::vector<String> want(items.begin() + 3, items.end());
  for (const TReader& reader : kReaders) {
    if (reader.batchFilesOnly && !aLaunch.batchFile) continue;
    std::vector<String> expected = want;
    if (reader.view)
      for (String& e : expected) e = reader.view(e);
    got = reader.split(handedOn);
    if (got != expected) {
      c.fault = std::string(reader.name) + " reads " + Show(got) + " from " + Show(handedOn) +
                (reader.view ? ", which it has as " + Show(reader.view(handedOn)) : "");
      return c;
    }
  }
  return c;
}

bool Fits(size_t aLength) { return aLength + 1 <= kMaxCommandLine; }

[[noreturn]] void Fail(const std::string& aWhat, const std::vector<String>& aArguments) {
  std::fprintf(stderr, "%s\n  code page %u\n  arguments: %s\n", aWhat.c_str(), gCodePage->number,
               Show(aArguments).c_str());
  std::abort();
}

// Why an argument alone cannot be taken for aLaunch, by what it becomes on
// the way; none when it can.
std::optional<std::string> Flaw(const TLaunch& aLaunch, const String& aArgument) {
  if (std::optional<std::string> f = Carry(aLaunch, {aArgument}).fault) return f;
  if (std::optional<TBestFit> fit = BestFitIn(aArgument))
    return "code page " + std::to_string(gCodePage->number) + " turns " + Show(fit->character) + " into " +
           Show(String(1, fit->becomes));
  if (aLaunch.batchFile && ChangedByCmd(aArgument)) return "cmd.exe changes it";
  return std::nullopt;
}

const TarvekResult kArgumentRefusals[] = {TARVEK_E_EMPTY, TARVEK_E_DOUBLE_QUOTE, TARVEK_E_TRAILING_BACKSLASH,
                                          TARVEK_E_BEST_FIT, TARVEK_E_BATCH_FILE};

// Whether argument aArgument really is what refusal aResult says of it.
bool Deserves(TarvekResult aResult, const TLaunch& aLaunch, const String& aArgument) {
  switch (aResult) {
    case TARVEK_E_BEST_FIT:
      return BestFitIn(aArgument).has_value();
    case TARVEK_E_BATCH_FILE:
      return aLaunch.batchFile && ChangedByCmd(aArgument);
    default:
      return Carry(aLaunch, {aArgument}).fault.has_value();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TLaunch& launch = kLaunches[(data[0] & 0x3F) % std::size(kLaunches)];
  gCodePage = &CodePage((data[0] & 0x40) != 0);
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
    if (!Deserves(r, launch, arguments[named]))
      Fail(result + " for argument " + std::to_string(named) + ", which has nothing of the kind", arguments);
    for (size_t i = 0; i < named; ++i)
      if (std::optional<std::string> f = Flaw(launch, arguments[i]))
        Fail(result + " names argument " + std::to_string(named) + " after " + std::to_string(i) +
                 ", which cannot be taken: " + *f,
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
