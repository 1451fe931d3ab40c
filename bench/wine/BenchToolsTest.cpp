// Checks of the benchmark's own readers: PE import tables and clock stamps.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "bench/wine/BenchProcess.h"
#include "bench/wine/BenchStamp.h"
#include "bench/wine/PeImports.h"

namespace {

void WriteFileBytes(const std::wstring& aPath, const std::string& aBytes) {
  HANDLE f =
      CreateFileW(aPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, aBytes.data(), static_cast<DWORD>(aBytes.size()), &written, nullptr);
  CloseHandle(f);
}

std::string ReadFileBytes(const std::wstring& aPath) {
  HANDLE f = CreateFileW(aPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (f != INVALID_HANDLE_VALUE && ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0)
    out.append(buf, got);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  return out;
}

TEST(PeImports, ReadsTheImportTablesOfBuiltPrograms) {
  // The setup is linked against kernel32 alone; the runner against more.
  PeImports setup = ReadPeImports(BinPath(L"BenchSetup.exe"));
  ASSERT_EQ(setup.error, "");
  ASSERT_EQ(setup.dlls.size(), 1u);
  EXPECT_STREQ(setup.dlls[0].c_str(), "KERNEL32.dll");
  EXPECT_TRUE(setup.delayedDlls.empty());

  PeImports runner = ReadPeImports(BinPath(L"TarvekBench.exe"));
  ASSERT_EQ(runner.error, "");
  auto has = [&](const char* aName) {
    for (const auto& d : runner.dlls)
      if (_stricmp(d.c_str(), aName) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("kernel32.dll"));
  EXPECT_TRUE(has("user32.dll"));
  for (const auto& d : runner.dlls) EXPECT_EQ(_stricmp(d.substr(d.size() - 4).c_str(), ".dll"), 0) << d;
}

TEST(PeImports, DamagedFilesGiveAnErrorNotACrash) {
  std::string image = ReadFileBytes(BinPath(L"BenchSetup.exe"));
  ASSERT_GT(image.size(), 1024u);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text", "just some text, no MZ header at all"},
      {"empty", ""},
      {"headers only", image.substr(0, 200)},
      {"cut in the middle", image.substr(0, image.size() / 2)},
  };
  for (const auto& c : cases) {
    std::wstring path = TempPath(L"TarvekBenchTest-pe");
    WriteFileBytes(path, c.bytes);
    PeImports pe = ReadPeImports(path);
    EXPECT_NE(pe.error, "") << c.name;
    DeleteFileW(path.c_str());
  }
  EXPECT_NE(ReadPeImports(L"Z:\\no\\such\\file.exe").error, "");
}

TEST(PeImports, SystemDllsAreKnownWithoutRegardToCase) {
  EXPECT_TRUE(IsSystemDll("KERNEL32.dll"));
  EXPECT_TRUE(IsSystemDll("User32.DLL"));
  EXPECT_TRUE(IsSystemDll("api-ms-win-crt-runtime-l1-1-0.dll"));
  EXPECT_FALSE(IsSystemDll("libstdc++-6.dll"));
  EXPECT_FALSE(IsSystemDll("libwinpthread-1.dll"));
  EXPECT_FALSE(IsSystemDll("kernel32.dll.evil"));
}

TEST(Stamp, OnlyAWholeStampIsRead) {
  std::wstring path = TempPath(L"TarvekBenchTest-stamp");
  EXPECT_FALSE(ReadStamp(path)) << "missing file";
  std::string whole = StampText(0x0123456789abcdefLL);
  struct Case {
    std::string bytes;
    bool readable;
  } cases[] = {
      {whole, true},
      {whole.substr(0, 16), false},   // newline not written yet
      {whole.substr(0, 9), false},    // half written
      {"0123456789abcdeX\n", false},  // not hex
      {whole + "0", false},           // more than one stamp
  };
  for (const auto& c : cases) {
    WriteFileBytes(path, c.bytes);
    auto v = ReadStamp(path);
    EXPECT_EQ(v.has_value(), c.readable) << c.bytes;
    if (v) {
      EXPECT_EQ(*v, 0x0123456789abcdefLL);
    }
  }
  DeleteFileW(path.c_str());
}

}  // namespace
