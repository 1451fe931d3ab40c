#pragma once
// The portable part of the Win32 routines: how last-error codes are sorted,
// the NullStrMarker rule, the texts the shell's record borrows, and the
// unit's tables. The calls themselves are in WinPas.Windows.h.
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "InHouse/Classes/CHResultToException.h"
#include "Platform/Rtl/Generics.h"
#include "Platform/Rtl/SysUtils.h"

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

class TBorrowedText;
// Anything but a String (or the text itself): a literal, a view, a pointer.
template <class T>
concept WouldBecomeATemporary =
    !std::is_same_v<std::remove_cvref_t<T>, String> && !std::is_same_v<std::remove_cvref_t<T>, TBorrowedText>;

// A text that a record goes on pointing into after the call, which the caller
// keeps alive and unchanged until the record has been used.
//
// The compiler refuses a String rvalue (String(u"t"), std::move(s), a member
// of a temporary such as MakeRec().name, `return s;` of a local String) and
// anything that would have to become a String (a literal, a pointer, a view).
// It takes every lvalue String, whatever the life of the object behind it.
//
// scripts/tidy (clang, through lifetimebound below) also catches a
// TBorrowedText kept past its full-expression (a local, a member, a return
// value) that is bound to a temporary clang sees behind the reference:
// static_cast<const String&>(String(u"t")), an accessor that is itself
// lifetimebound, and `return TBorrowedText(s);` of a local String. Its
// analyzer catches a read through the text after a delete in the same
// function.
//
// Neither catches, so it is the caller's duty: a reference into a dying
// object given to the routines (MakeRec().Name() returning String&,
// MakePtr()->name, an element of a temporary's std::array, the static_cast
// above), since the argument dies with the temporary and the record is read
// in another file, which clang 14 cannot follow through this C++20 code; the
// same references kept in a local or a member; a named String that dies or
// changes before the record is used; a copy of a TBorrowedText that outlives
// its String. tests/planted/BorrowedText.cpp holds each case.
class TBorrowedText {
 public:
#if __has_cpp_attribute(clang::lifetimebound)
  TBorrowedText(const String& aText [[clang::lifetimebound]]) noexcept : fText(aText) {}
#else
  TBorrowedText(const String& aText) noexcept : fText(aText) {}
#endif
  TBorrowedText(String&&) = delete;
  TBorrowedText(const String&&) = delete;
  template <WouldBecomeATemporary T>
  TBorrowedText(T&&) = delete;  // NOLINT(bugprone-forwarding-reference-overload): never a TBorrowedText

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
