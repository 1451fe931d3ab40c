// Win32 failures as EWinErr, and the shell and window-message wrappers.
#include "WinPas.h"

#include <gtest/gtest.h>
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "Win/WideText.h"
#include "support/Dialogs.h"
#include "support/Process.h"

namespace {

bool EndsWith(const String& s, const String& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs CheckLastError with the thread's last error set to aCode.
// Returns whether it raised, and the exception if it did.
bool RaisesFor(uint32_t aCode, const String& aMessage, TIgnoreLastErrors aIgnore, int32_t* aResult = nullptr,
               String* aText = nullptr) {
  SetLastError(aCode);
  try {
    CheckLastError(aMessage, aIgnore);
  } catch (const EWinErr& e) {
    if (aResult) *aResult = e.Result();
    if (aText) *aText = e.Message();
    return true;
  }
  return false;
}

}  // namespace

TEST(IgnoreLastErrorMap, HoldsTheFourKindsAndNothingElse) {
  ASSERT_NE(IgnoreLastErrorMap, nullptr);
  EXPECT_EQ(IgnoreLastErrorMap->Count(), 4);
  EXPECT_EQ(LastErrorKind(0), ileSuccess);
  EXPECT_EQ(LastErrorKind(2), ileFileNotFound);
  EXPECT_EQ(LastErrorKind(5), ileAccessDenied);
  EXPECT_EQ(LastErrorKind(32), ileSharingViolation);
  EXPECT_EQ(LastErrorKind(87), ileAllOthers);
  EXPECT_EQ(LastErrorKind(-1), ileAllOthers);
}

TEST(CheckLastError, RaisesUnlessTheCodeIsZeroOrItsKindIsIgnored) {
  struct Case {
    uint32_t code;
    TIgnoreLastErrors ignore;
    bool raises;
  };
  const TIgnoreLastErrors all = {ileSuccess, ileFileNotFound, ileAccessDenied, ileSharingViolation,
                                 ileAllOthers};
  const TIgnoreLastErrors tableKinds = {ileFileNotFound, ileAccessDenied, ileSharingViolation};
  const Case cases[] = {
      {0, {}, false},
      {0, all, false},
      {2, {}, true},
      {2, {ileFileNotFound}, false},
      {2, {ileAccessDenied, ileAllOthers}, true},
      {5, {}, true},
      {5, {ileAccessDenied}, false},
      {32, {}, true},
      {32, {ileSharingViolation}, false},
      {32, {ileFileNotFound}, true},
      {87, {}, true},
      {87, tableKinds, true},
      {87, {ileAllOthers}, false},
      {0x80004005u, {ileAllOthers}, false},
      {0x80004005u, tableKinds, true},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    bool raised = RaisesFor(c.code, u"what", c.ignore, &result);
    EXPECT_EQ(raised, c.raises) << "code " << c.code;
    if (raised) {
      EXPECT_EQ(static_cast<uint32_t>(result), c.code) << "code " << c.code;
    }
  }
}

TEST(CheckLastError, MessageIsSystemTextHexCodeAndCallersText) {
  String text5 = WinErrorText(5);
  ASSERT_FALSE(text5.empty());
  EXPECT_TRUE(EndsWith(text5, u"\r\n")) << "the system's line break is kept";
  EXPECT_NE(text5.rfind(u"System error", 0), 0u);

  String message;
  ASSERT_TRUE(RaisesFor(5, String(), {}, nullptr, &message));
  EXPECT_EQ(message, text5 + u" (0x5)");
  ASSERT_TRUE(RaisesFor(5, u"Opening the log", {}, nullptr, &message));
  EXPECT_EQ(message, text5 + u" (0x5): Opening the log");
}

TEST(EWinErr, HexCodeIsUnsignedUpperCaseAndResultKeepsTheBits) {
  struct Case {
    uint32_t code;
    const char16_t* hex;
    int32_t result;
  };
  const Case cases[] = {
      {255, u" (0xFF)", 255},
      {0x80004005u, u" (0x80004005)", -2147467259},
      {0xDEADBEEFu, u" (0xDEADBEEF)", -559038737},
  };
  for (const Case& c : cases) {
    EWinErr e(c.code, String());
    EXPECT_EQ(e.Message(), WinErrorText(static_cast<int32_t>(c.code)) + c.hex);
    EXPECT_EQ(e.Result(), c.result);
  }
}

TEST(WinErrorText, CodeWithoutSystemTextGivesTheSignedFallback) {
  // No system message table has a text for this code.
  EXPECT_EQ(WinErrorText(static_cast<int32_t>(0xDEADBEEFu)), u"System error -559038737");
  EXPECT_EQ(EWinErr(0xDEADBEEFu, u"x").Message(), u"System error -559038737 (0xDEADBEEF): x");
  EXPECT_EQ(WinErrorText(0x2000ABCD), u"System error 536914893");
}

TEST(NullStrToPChar, OnlyTheExactMarkerBecomesNull) {
  EXPECT_EQ(NullStrMarker, u"*NULLSTR*");
  EXPECT_EQ(NullStrToPChar(NullStrMarker), nullptr);
  const String ordinary[] = {u"", u"*nullstr*", u"*NullStr*", u" *NULLSTR*", u"*NULLSTR* ", u"NULLSTR", u"x"};
  for (const String& s : ordinary) {
    const Char* p = NullStrToPChar(s);
    ASSERT_NE(p, nullptr) << StringToUtf8(s);
    EXPECT_EQ(p, s.c_str()) << "borrows the caller's text";
    EXPECT_EQ(String(p), s);
  }
}

TEST(InitShellExecuteInfo, ZeroesTheRecordAndFillsTheNamedFields) {
  SHELLEXECUTEINFOW info;
  std::memset(&info, 0xAB, sizeof info);
  String verb = u"open", file = u"C:\\a b\\setup.exe", params = u"", dir = NullStrMarker;
  HWND wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  InitShellExecuteInfo(info, 0x00000100, wnd, verb, file, params, dir);
  EXPECT_EQ(info.cbSize, sizeof(SHELLEXECUTEINFOW));
#ifndef _WIN64
  EXPECT_EQ(info.cbSize, 60u);
#endif
  EXPECT_EQ(info.fMask, 0x00000100u);
  EXPECT_EQ(info.hwnd, wnd);
  EXPECT_EQ(info.lpVerb, WStr(verb));
  EXPECT_EQ(info.lpFile, WStr(file));
  EXPECT_EQ(info.lpParameters, WStr(params));
  EXPECT_EQ(info.lpDirectory, nullptr);
  EXPECT_EQ(info.nShow, SW_SHOWNORMAL);
  EXPECT_EQ(info.hInstApp, nullptr);
  EXPECT_EQ(info.lpIDList, nullptr);
  EXPECT_EQ(info.lpClass, nullptr);
  EXPECT_EQ(info.hkeyClass, nullptr);
  EXPECT_EQ(info.dwHotKey, 0u);
  EXPECT_EQ(info.hIcon, nullptr);
  EXPECT_EQ(info.hProcess, nullptr);
}

TEST(ShellExecuteForProcess, StartsAProcessWhoseExitCodeIsReadBack) {
  const uint32_t codes[] = {0, 7, 0x7FFFFFFF, 0xFFFFFFFF};
  String file = BinPath(u"FakeSetup.exe");
  for (uint32_t code : codes) {
    String params = u"--exit " + Format(u"%u", {code});
    SHELLEXECUTEINFOW info;
    InitShellExecuteInfo(info, 0, nullptr, u"open", file, params, NullStrMarker);
    HANDLE process = ShellExecuteForProcess(info);
    ASSERT_NE(process, nullptr) << code;
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0) << code;
    EXPECT_EQ(GetProcessExitCode(process), code);
    CloseHandle(process);
  }
}

TEST(ShellExecuteForProcess, ReplacesTheMaskOnACopyAndLeavesTheCallersRecord) {
  String file = BinPath(u"FakeSetup.exe");
  String log = UniqueTempPath(u"fakesetup");
  String params = u"--log \"" + log + u"\" --exit 3";
  SHELLEXECUTEINFOW info;
  // Without SEE_MASK_NOCLOSEPROCESS no handle would come back; with
  // SEE_MASK_CLASSNAME honoured, the missing class would fail the call.
  const ULONG mask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  InitShellExecuteInfo(info, mask, nullptr, u"open", file, params, NullStrMarker);
  SHELLEXECUTEINFOW before = info;
  HANDLE process = ShellExecuteForProcess(info);
  ASSERT_NE(process, nullptr);
  ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(GetProcessExitCode(process), 3u);
  CloseHandle(process);
  EXPECT_EQ(std::memcmp(&before, &info, sizeof info), 0);
  EXPECT_EQ(info.fMask, mask);
  EXPECT_EQ(info.hProcess, nullptr);
  EXPECT_NE(ReadTextFile(log).find(params), String::npos);
  DeleteFileIfAny(log);
}

TEST(ShellExecuteForProcess, MissingFileRaisesWithTheSystemTextAlone) {
  // Without SEE_MASK_FLAG_NO_UI the shell tells the user in a message box first.
  DialogDismisser dismisser;
  SHELLEXECUTEINFOW info;
  String file = u"C:\\no\\such\\folder\\setup.exe";
  InitShellExecuteInfo(info, 0, nullptr, u"open", file, NullStrMarker, NullStrMarker);
  try {
    ShellExecuteForProcess(info);
    FAIL() << "no exception";
  } catch (const EWinErr& e) {
    // Which code the shell leaves after closing its box varies (under Wine
    // often none, and then its own result SE_ERR_FNF names the failure), but
    // it is never reported as success.
    EXPECT_NE(e.Result(), 0);
    EXPECT_EQ(e.Message(), EWinErr(static_cast<uint32_t>(e.Result()), String()).Message());
  }
}

TEST(GetProcessExitCode, NullHandleRaises) {
  try {
    GetProcessExitCode(nullptr);
    FAIL() << "no exception";
  } catch (const EWinErr& e) {
    EXPECT_EQ(e.Result(), ERROR_INVALID_HANDLE);
  }
}

TEST(ShellExecuteChecked, MissingFileNamesTheFourTextsAsGiven) {
  String file = u"C:\\no\\such\\folder\\missing.exe";
  String params = u"\"a b\" c";
  try {
    ShellExecuteChecked(nullptr, u"open", file, params, NullStrMarker, SW_SHOWNORMAL);
    FAIL() << "no exception";
  } catch (const EWinErr& e) {
    EXPECT_NE(e.Result(), 0);
    String tail = u": open, " + file + u", " + params + u", *NULLSTR*";
    EXPECT_TRUE(EndsWith(e.Message(), tail)) << StringToUtf8(e.Message());
    EXPECT_EQ(e.Message(), WinErrorText(e.Result()) + Format(u" (0x%x)", {e.Result()}) + tail);
  }
}

TEST(ShellExecuteChecked, OpensAnExistingProgram) {
  String log = UniqueTempPath(u"fakesetup");
  ShellExecuteChecked(nullptr, u"open", BinPath(u"FakeSetup.exe"), u"--log \"" + log + u"\"", NullStrMarker,
                      SW_SHOWNORMAL);
  uint32_t deadline = GetTickCount() + 30000;
  while (ReadTextFile(log).empty() && GetTickCount() < deadline) Sleep(10);
  EXPECT_NE(ReadTextFile(log).find(u"--log"), String::npos);
  DeleteFileIfAny(log);
}

// Under Wine ShellExecuteW always leaves a last error when it fails, so the
// case of a silent failure is checked through the code it is reported with.
TEST(ShellExecuteResultToError, EachShellResultHasAWin32Code) {
  struct Case {
    uintptr_t shell;
    uint32_t win32;
  };
  const Case cases[] = {
      {0, ERROR_NOT_ENOUGH_MEMORY},
      {SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
      {SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY},
      {ERROR_BAD_FORMAT, ERROR_BAD_FORMAT},
      {SE_ERR_SHARE, ERROR_SHARING_VIOLATION},
      {SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION},
      {SE_ERR_DDETIMEOUT, ERROR_DDE_FAIL},
      {SE_ERR_DDEFAIL, ERROR_DDE_FAIL},
      {SE_ERR_DDEBUSY, ERROR_DDE_FAIL},
      {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {SE_ERR_DLLNOTFOUND, ERROR_DLL_NOT_FOUND},
      {1, ERROR_GEN_FAILURE},
      {17, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    uint32_t code = ShellExecuteResultToError(c.shell);
    EXPECT_EQ(code, c.win32) << "shell result " << c.shell;
    EXPECT_NE(code, 0u) << "a failure is never reported as success";
  }
}

TEST(RegisterWindowMessageChecked, OneNameGivesOneIdentifier) {
  String name = UniqueName(u"TarvekTestMessage");
  uint32_t first = RegisterWindowMessageChecked(name);
  EXPECT_GE(first, 0xC000u);
  EXPECT_LE(first, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageChecked(name), first);
  EXPECT_NE(RegisterWindowMessageChecked(name + u"-other"), first);
}

TEST(RegisterWindowMessageChecked, EmptyNameIsRefused) {
  EXPECT_THROW(RegisterWindowMessageChecked(String()), EWinErr);
}
