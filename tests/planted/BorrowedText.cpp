// Deliberate dangling uses of TBorrowedText, which no build compiles: scripts/tidy
// analyses this file as the windows build compiles InHouse/Routines/WinPas.Windows.cpp
// and fails unless each case draws exactly the findings its comment names
// ("caught: check") or none ("not caught: why"). A case that a newer analyser
// starts to catch fails too, so that the list at TBorrowedText stays true.
#include <windows.h>
// after <windows.h>, which it needs
#include <shellapi.h>

#include <array>
#include <memory>

#include "InHouse/Routines/WinPas.Windows.h"

struct TPlantedRec {
  String name;
  std::array<String, 1> names;
  String& Name() { return name; }
  const String& KeptName() const [[clang::lifetimebound]] { return name; }
};
TPlantedRec MakeRec();
std::unique_ptr<TPlantedRec> MakePtr();
void Keep(TBorrowedText aText);
struct TPlantedRequest {
  TBorrowedText file;
};
extern const String kPlantedVerb;

// The routine's own use: the text dies at the end of the call, the record is
// used after it.

// not caught: a String& into a temporary is any String& to the compiler, and
// the record is filled and read in another file
void* RoutineFromRecordName() {
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kPlantedVerb, MakeRec().Name(), NullStrMarker, NullStrMarker);
  return ShellExecuteForProcess(info);
}

// not caught: as above, through the owner's operator->
void* RoutineFromOwnedPointer() {
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kPlantedVerb, MakePtr()->name, NullStrMarker, NullStrMarker);
  return ShellExecuteForProcess(info);
}

// not caught: std::array's operator[] gives a String& whatever the array's life
void* RoutineFromArrayMember() {
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kPlantedVerb, MakeRec().names[0], NullStrMarker, NullStrMarker);
  return ShellExecuteForProcess(info);
}

// not caught: the text argument dies with the temporary, so nothing that the
// compiler sees outlives it
void* RoutineFromReferenceCast() {
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kPlantedVerb, static_cast<const String&>(String(u"t")),
                       NullStrMarker, NullStrMarker);
  return ShellExecuteForProcess(info);
}

// not caught: a named String whose scope ends before the record is used
SHELLEXECUTEINFOW RoutineRecordOutlivesText() {
  String file = u"setup.exe";
  SHELLEXECUTEINFOW info;
  InitShellExecuteInfo(info, 0, nullptr, kPlantedVerb, file, NullStrMarker, NullStrMarker);
  return info;
}

// A TBorrowedText held past the end of the full-expression.

// caught: clang-diagnostic-dangling
void LocalFromReferenceCast() {
  TBorrowedText t = static_cast<const String&>(String(u"t"));
  Keep(t);
}

// caught: clang-diagnostic-dangling
void MemberFromReferenceCast() {
  TPlantedRequest r{static_cast<const String&>(String(u"t"))};
  Keep(r.file);
}

// caught: clang-diagnostic-return-stack-address
TBorrowedText ReturnedFromReferenceCast() { return static_cast<const String&>(String(u"t")); }

// caught: clang-diagnostic-return-stack-address
TBorrowedText ReturnedFromLocal() {
  String s = u"s";
  return TBorrowedText(s);
}

// caught: clang-diagnostic-dangling
void LocalFromLifetimeboundAccessor() {
  TBorrowedText t = MakeRec().KeptName();
  Keep(t);
}

// caught: clang-analyzer-cplusplus.NewDelete
size_t LocalFromOwnedPointerRead() {
  TBorrowedText t = MakePtr()->name;
  return t.Text().size();
}

// not caught: the owner's delete is seen, but no read follows it here
void LocalFromOwnedPointer() {
  TBorrowedText t = MakePtr()->name;
  Keep(t);
}

// not caught: the accessor says nothing of its result's life
void LocalFromRecordName() {
  TBorrowedText t = MakeRec().Name();
  Keep(t);
}

// not caught
void LocalFromArrayMember() {
  TBorrowedText t = MakeRec().names[0];
  Keep(t);
}

// not caught
void MemberFromRecordName() {
  TPlantedRequest r{MakeRec().Name()};
  Keep(r.file);
}

// not caught: the copy's source is no longer the local String
TBorrowedText ReturnedThroughCopy() {
  String s = u"s";
  TBorrowedText t = s;
  return t;
}
