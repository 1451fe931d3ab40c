#pragma once
// Win32 failures as exceptions, and thin wrappers around the shell and
// window-message calls. Handles are void*; <windows.h> stays out of here.
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "CHResultToException.h"
#include "Rtl/Generics.h"
#include "Rtl/SysUtils.h"

// Kinds of last-error code, as IgnoreLastErrorMap sorts them.
enum TIgnoreLastError : uint8_t {
  ileSuccess,
  ileFileNotFound,
  ileAccessDenied,
  ileSharingViolation,
  ileAllOthers
};

// A set of TIgnoreLastError kinds, passed by value.
class TIgnoreLastErrors {
 public:
  constexpr TIgnoreLastErrors() = default;
  constexpr TIgnoreLastErrors(std::initializer_list<TIgnoreLastError> aKinds) {
    for (TIgnoreLastError k : aKinds) fBits |= Bit(k);
  }
  constexpr bool Contains(TIgnoreLastError aKind) const { return (fBits & Bit(aKind)) != 0; }
  constexpr bool IsEmpty() const { return fBits == 0; }

 private:
  static constexpr uint8_t Bit(TIgnoreLastError aKind) { return static_cast<uint8_t>(1u << aKind); }
  uint8_t fBits = 0;
};

// The codes IgnoreLastErrorMap sorts, and their kinds; any other code is
// ileAllOthers.
struct TIgnoreLastErrorEntry {
  int32_t Code;
  TIgnoreLastError Kind;
};
inline constexpr TIgnoreLastErrorEntry kIgnoreLastErrorEntries[] = {
    {0, ileSuccess},
    {2, ileFileNotFound},
    {5, ileAccessDenied},
    {32, ileSharingViolation},
};

// Win32 error code -> kind, built from kIgnoreLastErrorEntries by
// InitializeWinPas, freed by FinalizeWinPas, read-only in between.
extern TDictionary<int32_t, TIgnoreLastError>* IgnoreLastErrorMap;
// The process-wide HRESULT caption table: E_FAIL and E_INVALIDARG.
// Built by InitializeWinPas before IgnoreLastErrorMap, freed before it.
extern THResultToExecptionMessage* HResultMessages;

// The kind of a Win32 error code, as IgnoreLastErrorMap sorts it; also
// before the unit's initialisation and after its finalisation.
TIgnoreLastError LastErrorKind(int32_t aCode);

// A string argument equal to this, exactly, is passed to the shell as null.
inline const String NullStrMarker = u"*NULLSTR*";

// A text that a record goes on pointing into after the call: a named String
// (NullStrMarker included) that the caller keeps alive. A temporary, or
// anything that would have to become one, does not compile.
class TBorrowedText {
 public:
  TBorrowedText(const String& aText) noexcept : fText(aText) {}
  TBorrowedText(String&&) = delete;
  TBorrowedText(const String&&) = delete;
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, String> &&
           !std::is_same_v<std::remove_cvref_t<T>, TBorrowedText>) TBorrowedText(T&&)
  = delete;

  const String& Text() const noexcept { return fText; }

 private:
  const String& fText;
};

// A long text as a message shows it: at most 100 characters, its start and
// its end (for a path, the drive and the file name) around "...".
String ShortenedForMessage(const String& aText);

// Null for the marker; else s's text (valid while s lives unchanged).
const Char* NullStrToPChar(const String& s);

// The Win32 error code that stands for a ShellExecuteW result of 32 or less.
uint32_t ShellExecuteResultToError(uintptr_t aResult);

void InitializeWinPas();
void FinalizeWinPas();

#ifdef _WIN32

struct _SHELLEXECUTEINFOW;

class EWinErr : public Exception {
 public:
  // Message: the system's text for the code (kept as written, line break
  // included), " (0x<code in hex>)", and ": " with aOptionalMessage if given.
  EWinErr(uint32_t pResult, const String& aOptionalMessage);
  int32_t Result() const { return fResult; }

 private:
  int32_t fResult;
};

// The system's text for the code, or "System error <signed code>".
String WinErrorText(int32_t aCode);

// Raises EWinErr for the thread's last error unless it is 0 or of a kind in
// aIgnore. Call it right after the failed call, before anything else.
void CheckLastError(const String& aMessage, TIgnoreLastErrors aIgnore);

// Opens through the shell; the four texts follow the NullStrMarker rule. The
// failure message ends in ": verb, file, parameters, directory" as given; a
// failure that leaves no last error is raised with the code standing for the
// shell's result.
void ShellExecuteChecked(void* aWnd, const String& aVerb, const String& aFile, const String& aParameters,
                         const String& aDirectory, int32_t aShowCmd);
// Zeroes the record and fills it. The record points into the four texts,
// which the caller keeps alive and unchanged until the record has been used.
void InitShellExecuteInfo(_SHELLEXECUTEINFOW& aInfo, uint32_t aMask, void* aWnd, TBorrowedText aVerb,
                          TBorrowedText aFile, TBorrowedText aParameters, TBorrowedText aDirectory);
// Runs a copy of the record with SEE_MASK_NOCLOSEPROCESS alone as its mask.
// The caller owns the process handle it returns, which may be null when the
// shell served the request without a new process. A failure that leaves no
// last error is raised with the code standing for the shell's result.
void* ShellExecuteForProcess(const _SHELLEXECUTEINFOW& aInfo);
uint32_t GetProcessExitCode(void* aProcess);
uint32_t RegisterWindowMessageChecked(const String& aName);

#endif
