// Win32 failures as EWinErr, and the shell and window-message wrappers.
#include <gtest/gtest.h>

#include <utility>

#include "InHouse/Routines/WinPas.Windows.h"
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "Platform/Win/KernelHandle.h"
#include "Platform/Win/WideText.h"
#include "tests/support/Dialogs.h"
#include "tests/support/FakeSetupLog.h"
#include "tests/support/Paths.h"
#include "tests/support/Wait.h"

namespace {

// The execute record points into its texts, so they are named and outlive it.
const String kOpen = u"open";

// Starts the record's process through the shell, as the workflow does, and
// checks that it ends with aCode; the caller owns the handle it gets.
void ExpectExitCode(SHELLEXECUTEINFOW& aInfo, uint32_t aCode) {
  TKernelHandle process(ShellExecuteForProcess(aInfo));
  ASSERT_NE(process.Get(), nullptr);
  ASSERT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(GetProcessExitCode(process.Get()), aCode);
}

// Named Strings and the marker compile; a temporary, or anything that would
// become one, does not. Any other lvalue String compiles too, a reference into
// a dying object included (see TBorrowedText).
template <class Verb, class File = const String&, class Params = const String&, class Dir = const String&>
concept InitShellExecuteInfoTakes = requires(SHELLEXECUTEINFOW& aInfo, Verb&& v, File&& f, Params&& p,
                                             Dir&& d) {
  InitShellExecuteInfo(aInfo, 0u, nullptr, std::forward<Verb>(v), std::forward<File>(f),
                       std::forward<Params>(p), std::forward<Dir>(d));
};
static_assert(InitShellExecuteInfoTakes<const String&>);
static_assert(InitShellExecuteInfoTakes<String&>);
static_assert(InitShellExecuteInfoTakes<decltype((NullStrMarker))>);
static_assert(!InitShellExecuteInfoTakes<String>, "a temporary String");
static_assert(!InitShellExecuteInfoTakes<const String>, "a const temporary String");
static_assert(!InitShellExecuteInfoTakes<const char16_t (&)[5]>, "a literal becomes a temporary");
static_assert(!InitShellExecuteInfoTakes<const char16_t*>);
static_assert(!InitShellExecuteInfoTakes<std::u16string_view>);
static_assert(!InitShellExecuteInfoTakes<const String&, String>, "the file");
static_assert(!InitShellExecuteInfoTakes<const String&, const String&, String>, "the parameters");
static_assert(!InitShellExecuteInfoTakes<const String&, const String&, const String&, String>, "the folder");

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
    InitShellExecuteInfo(info, 0, nullptr, kOpen, file, params, NullStrMarker);
    SCOPED_TRACE(code);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(info, code));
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
  InitShellExecuteInfo(info, mask, nullptr, kOpen, file, params, NullStrMarker);
  SHELLEXECUTEINFOW before = info;
  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(info, 3));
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
  InitShellExecuteInfo(info, 0, nullptr, kOpen, file, NullStrMarker, NullStrMarker);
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
  WaitUntil([&] { return !ReadTextFile(log).empty(); }, 30000);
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

// The system reads "#" and decimal digits as the number itself, and below
// 0xC000 answers with that number and no error of its own: what an earlier
// call left as the thread's last error is no reason to refuse it.
TEST(RegisterWindowMessageChecked, NameReadAsANumberIsNotRefusedForAStaleError) {
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegisterWindowMessageChecked(u"#16"), 16u);
  SetLastError(ERROR_FILE_NOT_FOUND);
  try {
    RegisterWindowMessageChecked(u"#49152");
    FAIL() << "no exception";
  } catch (const EWinErr& e) {
    EXPECT_EQ(e.Result(), ERROR_INVALID_PARAMETER) << "the system's own reason";
  }
}

// The system's atom table takes names of up to 255 characters; the message
// says what was attempted, the name shortened.
TEST(RegisterWindowMessageChecked, RefusalNamesTheRegistration) {
  const String name = u"Start" + String(290, u'm') + u"End";
  try {
    RegisterWindowMessageChecked(name);
    FAIL() << "no exception";
  } catch (const EWinErr& e) {
    EXPECT_EQ(e.Result(), ERROR_INVALID_PARAMETER);
    String shown = ShortenedForMessage(name);
    EXPECT_LT(shown.size(), name.size());
    EXPECT_EQ(
        e.Message(),
        EWinErr(ERROR_INVALID_PARAMETER, u"registering the window message \"" + shown + u"\"").Message());
  }
}

// Texts the shell would overflow on never reach it: a path of MAX_PATH
// characters or more, a URL past 2083 characters, a command line that would
// not fit whole. Both routines refuse them alike.
TEST(ShellRoutines, RequestsTheShellCannotTakeWholeAreRefused) {
  const String setup = BinPath(u"FakeSetup.exe");
  const String log = UniqueTempPath(u"fakesetup-long");
  // A command line of exactly aLength characters: the quoted path, a blank and the parameters.
  auto paramsForLine = [&](size_t aLength) {
    String p = u"--log \"" + log + u"\" --exit 0 ";
    return p + String(aLength - (setup.size() + 3 + p.size()), u'x');
  };
  const String path260 = u"C:\\" + String(253, u'a') + u".exe";
  const String url2084 = u"http://example.invalid/" + String(2084 - 23, u'u');
  const String drive300 = u"C://" + String(296, u'd');
  const String line32767 = paramsForLine(32767);
  struct Case {
    const char* name;
    const String& file;
    const String& params;
    String shownFile, shownParams;
  };
  const Case cases[] = {
      {"path of 260 characters", path260, NullStrMarker, ShortenedForMessage(path260), NullStrMarker},
      {"URL of 2084 characters", url2084, NullStrMarker, ShortenedForMessage(url2084), NullStrMarker},
      {"one letter is a drive, not a URL scheme", drive300, NullStrMarker, ShortenedForMessage(drive300),
       NullStrMarker},
      {"command line of 32767 characters", setup, line32767, setup, ShortenedForMessage(line32767)},
  };
  DialogDismisser dismisser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String tail = kOpen;
    tail += u", " + c.shownFile;
    tail += u", " + c.shownParams;
    tail += u", " + NullStrMarker;
    const String want = EWinErr(ERROR_FILENAME_EXCED_RANGE, tail).Message();
    try {
      ShellExecuteChecked(nullptr, kOpen, c.file, c.params, NullStrMarker, SW_SHOWNORMAL);
      ADD_FAILURE() << "ShellExecuteChecked: no exception";
    } catch (const EWinErr& e) {
      EXPECT_EQ(e.Message(), want);
    }
    SHELLEXECUTEINFOW info;
    InitShellExecuteInfo(info, 0, nullptr, kOpen, c.file, c.params, NullStrMarker);
    try {
      ShellExecuteForProcess(info);
      ADD_FAILURE() << "ShellExecuteForProcess: no exception";
    } catch (const EWinErr& e) {
      EXPECT_EQ(e.Message(), want);
    }
  }
  EXPECT_EQ(dismisser.Dismissed(), 0) << "the shell saw a request";
  EXPECT_FALSE(FileExists(log)) << "something was started";

  // One character less on each: the shell takes them.
  const String path259 = path260.substr(0, 255) + u".exe";
  try {
    ShellExecuteChecked(nullptr, kOpen, path259, NullStrMarker, NullStrMarker, SW_SHOWNORMAL);
    ADD_FAILURE() << "a missing file opened";
  } catch (const EWinErr& e) {
    EXPECT_NE(e.Result(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_TRUE(EndsWith(e.Message(), path259 + u", *NULLSTR*, *NULLSTR*")) << "not shortened";
  }
  const String line32766 = paramsForLine(32766);
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kOpen, setup, line32766, NullStrMarker);
  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(info, 0));
  std::vector<SetupRun> runs = ReadSetupStarts(log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandLine, u"\"" + setup + u"\" " + line32766) << "the line did not arrive whole";
  DeleteFileIfAny(log);
}

// A document of a type nothing is registered for: the shell says so in its
// result and leaves whatever last error an inner call made (193 or 1400 under
// Wine); the reason shown is the shell's.
TEST(ShellRoutines, NoAssociationIsReportedAsTheShellSays) {
  const String document = UniqueTempPath(u"document") + u".tvknoassoc";
  ASSERT_TRUE(WriteFileBytes(document, "", IfExists::Fail));
  DialogDismisser dismisser;
  try {
    ShellExecuteChecked(nullptr, kOpen, document, String(), NullStrMarker, SW_SHOWNORMAL);
    ADD_FAILURE() << "ShellExecuteChecked: no exception";
  } catch (const EWinErr& e) {
    EXPECT_EQ(e.Message(),
              EWinErr(ERROR_NO_ASSOCIATION, kOpen + u", " + document + u", , *NULLSTR*").Message());
  }
  const String empty;
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kOpen, document, empty, NullStrMarker);
  try {
    ShellExecuteForProcess(info);
    ADD_FAILURE() << "ShellExecuteForProcess: no exception";
  } catch (const EWinErr& e) {
    EXPECT_EQ(e.Message(), EWinErr(ERROR_NO_ASSOCIATION, String()).Message());
  }
  DeleteFileIfAny(document);
}
