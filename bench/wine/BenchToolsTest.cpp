// Checks of the benchmark's own readers: PE import tables and clock stamps.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "bench/wine/BenchStamp.h"
#include "bench/wine/PeImports.h"
#include "tests/support/Paths.h"

namespace {

TEST(PeImports, ReadsTheImportTablesOfBuiltPrograms) {
  // The setup is linked against kernel32 alone; the runner against more.
  PeImports setup = ReadPeImports(BinPath(u"BenchSetup.exe"));
  ASSERT_EQ(setup.error, "");
  // Stops the test here on another count, as the next line indexes the first entry.
  ASSERT_EQ(setup.dlls.size(), 1u);
  EXPECT_STREQ(setup.dlls[0].c_str(), "KERNEL32.dll");
  EXPECT_TRUE(setup.delayedDlls.empty());

  PeImports runner = ReadPeImports(BinPath(u"TarvekBench.exe"));
  ASSERT_EQ(runner.error, "");
  // Import names keep the spelling of the import library, so the match ignores case.
  auto has = [&](const char* aName) {
    for (const auto& d : runner.dlls)
      if (_stricmp(d.c_str(), aName) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("kernel32.dll"));
  EXPECT_TRUE(has("user32.dll"));
  for (const auto& d : runner.dlls) EXPECT_EQ(_stricmp(d.substr(d.size() - 4).c_str(), ".dll"), 0) << d;
}

// The text, 35 bytes, and the empty file are both shorter than the 64-byte DOS header; the two
// cuts keep a valid start and have to fail at a later step.
TEST(PeImports, DamagedFilesGiveAnErrorNotACrash) {
  std::string image = ReadFileBytes(BinPath(u"BenchSetup.exe")).value_or(std::string());
  // Keeps the cuts below real ones: 200 bytes must be less than the whole.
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
    String path = UniqueTempPath(u"TarvekBenchTest-pe");
    ASSERT_TRUE(WriteFileBytes(path, c.bytes, IfExists::Replace));
    PeImports pe = ReadPeImports(path);
    EXPECT_NE(pe.error, "") << c.name;
    DeleteFileIfAny(path);
  }
  EXPECT_NE(ReadPeImports(u"Z:\\no\\such\\file.exe").error, "");
}

TEST(PeImports, SystemDllsAreKnownWithoutRegardToCase) {
  EXPECT_TRUE(IsSystemDll("KERNEL32.dll"));
  EXPECT_TRUE(IsSystemDll("User32.DLL"));
  // Matched by the api-ms-win- prefix, not by the list.
  EXPECT_TRUE(IsSystemDll("api-ms-win-crt-runtime-l1-1-0.dll"));
  EXPECT_FALSE(IsSystemDll("libstdc++-6.dll"));
  EXPECT_FALSE(IsSystemDll("libwinpthread-1.dll"));
  // The whole name has to match, so a known name with something added is foreign.
  EXPECT_FALSE(IsSystemDll("kernel32.dll.evil"));
}

TEST(Stamp, OnlyAWholeStampIsRead) {
  String path = UniqueTempPath(u"TarvekBenchTest-stamp");
  // Has to come before the first write, while the path names no file.
  EXPECT_FALSE(ReadStamp(path)) << "missing file";
  // Holds each hex digit once, so a swapped or wrongly decoded digit changes the value.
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
    ASSERT_TRUE(WriteFileBytes(path, c.bytes, IfExists::Replace));
    auto v = ReadStamp(path);
    EXPECT_EQ(v.has_value(), c.readable) << c.bytes;
    // The value is compared only when a stamp was read, since an empty optional must not be
    // dereferenced.
    if (v) {
      EXPECT_EQ(*v, 0x0123456789abcdefLL);
    }
  }
  DeleteFileIfAny(path);
}

}  // namespace
