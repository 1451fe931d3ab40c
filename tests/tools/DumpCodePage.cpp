// Writes what the system's WideCharToMultiByte (best fit on, as the client
// header and Tarvek ask it) makes of each UTF-16 code unit of the BMP alone
// in one code page, for the fuzz target's model of a program of that code
// page (fuzz/data/CodePage<N>.txt, held against the system by the suite
// tools.CodePageTables):
//
//   cmake/wine-run build/windows/bin/DumpCodePage.exe 1252 > fuzz/data/CodePage1252.txt
//   TARVEK_WINE_LOCALE=ja_JP.UTF-8 cmake/wine-run ... 932 > fuzz/data/CodePage932.txt
//
// Output, lines ending in LF: "codepage N"; "lead" and the code page's lead
// bytes (ranges, hex), after which the next byte belongs to the same
// character; "pair" and the bytes that every surrogate pair gives (checked
// over all of them); "default" and the bytes of a unit not listed; then
// "UUUU BB..." for every other unit. Fails (exit code 1, the reason on
// stderr) where a conversion fails, where pairs differ, or where a string
// converts otherwise than its units one by one, which the model takes for
// granted; in the process's own ANSI code page (the locale's), also by the
// conversion that makes GetCommandLineA.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Convert(UINT aCodePage, const wchar_t* aText, int aUnits) {
  char bytes[16];
  int n = WideCharToMultiByte(aCodePage, 0, aText, aUnits, bytes, static_cast<int>(sizeof bytes), nullptr,
                              nullptr);
  if (n <= 0) return std::string();
  return std::string(bytes, static_cast<size_t>(n));
}

std::string Hex(const std::string& aBytes) {
  std::string out;
  char digits[4];
  for (char c : aBytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += digits;
  }
  return out;
}

// The exit code of a failure.
int Fail(const std::string& aWhy) {
  std::fprintf(stderr, "DumpCodePage: %s\n", aWhy.c_str());
  return 1;
}

bool IsSurrogate(unsigned aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDFFF; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: DumpCodePage <code page>");
  const auto codePage = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  CPINFO info;
  if (!GetCPInfo(codePage, &info)) return Fail("no such code page: " + std::string(argv[1]));
  _setmode(_fileno(stdout), _O_BINARY);

  std::vector<std::string> images(0x10000);
  for (unsigned u = 0; u < 0x10000; ++u) {
    const auto unit = static_cast<wchar_t>(u);
    images[u] = Convert(codePage, &unit, 1);
    if (images[u].empty())
      return Fail("U+" + Hex(std::string{static_cast<char>(u >> 8), static_cast<char>(u)}) +
                  " does not convert");
  }

  // Every surrogate pair, converted as the pair it is.
  std::string pair;
  for (unsigned high = 0xD800; high <= 0xDBFF; ++high)
    for (unsigned low = 0xDC00; low <= 0xDFFF; ++low) {
      const wchar_t units[] = {static_cast<wchar_t>(high), static_cast<wchar_t>(low)};
      std::string image = Convert(codePage, units, 2);
      if (pair.empty()) pair = image;
      if (image.empty() || image != pair) return Fail("surrogate pairs convert differently");
    }

  // The whole BMP as one string, the surrogates alone and a few pairs
  // between other units: the same bytes as each alone.
  std::wstring all;
  std::string expected;
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (IsSurrogate(u) && u % 64 != 0) continue;
    all.push_back(static_cast<wchar_t>(u));
    expected += images[u];
    if (IsSurrogate(u) || u % 4096 == 0) {
      all += IsSurrogate(u) ? L"a" : L"\xD83D\xDE00";
      expected += IsSurrogate(u) ? images[L'a'] : pair;
    }
  }
  const int needed = WideCharToMultiByte(codePage, 0, all.data(), static_cast<int>(all.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string whole(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  WideCharToMultiByte(codePage, 0, all.data(), static_cast<int>(all.size()), whole.data(), needed, nullptr,
                      nullptr);
  if (whole != expected) return Fail("a string converts otherwise than its units one by one");
  // In the process's own code page, also as the system makes GetCommandLineA.
  if (codePage == GetACP()) {
    using ToMultiByte = LONG(WINAPI*)(char*, ULONG, ULONG*, const wchar_t*, ULONG);
    auto convert = reinterpret_cast<ToMultiByte>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUnicodeToMultiByteN")));
    std::string line(expected.size(), '\0');
    ULONG written = 0;
    if (convert == nullptr ||
        convert(line.data(), static_cast<ULONG>(line.size()), &written, all.data(),
                static_cast<ULONG>(all.size()) * static_cast<ULONG>(sizeof(wchar_t))) != 0 ||
        line.substr(0, written) != expected)
      return Fail("the system's conversion of a command line differs");
  }

  // The image most units have is left out.
  std::map<std::string, unsigned> counts;
  for (const std::string& image : images) ++counts[image];
  std::string common;
  unsigned most = 0;
  for (const auto& [image, count] : counts)
    if (count > most) {
      common = image;
      most = count;
    }

  std::printf("codepage %u\nlead", codePage);
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
    std::printf(" %02X-%02X", info.LeadByte[i], info.LeadByte[i + 1]);
  std::printf("\npair %s\ndefault %s\n", Hex(pair).c_str(), Hex(common).c_str());
  for (unsigned u = 0; u < 0x10000; ++u)
    if (images[u] != common) std::printf("%04X %s\n", u, Hex(images[u]).c_str());
  return 0;
}
