#include "InHouse/Routines/WinPas.h"

TDictionary<int32_t, TIgnoreLastError>* IgnoreLastErrorMap = nullptr;
THResultToExecptionMessage* HResultMessages = nullptr;

// Sorted by the constant entries the map is made of, not by the map: a worker
// thread may check a last error after unit finalisation has freed the map (a
// setup still running when the window closes), and constant data stays valid
// until the process ends. The map never changes between initialisation and
// finalisation, so both give the same kinds.
TIgnoreLastError LastErrorKind(int32_t aCode) {
  for (const TIgnoreLastErrorEntry& e : kIgnoreLastErrorEntries)
    if (e.Code == aCode) return e.Kind;
  return ileAllOthers;
}

String ShortenedForMessage(const String& aText) {
  constexpr size_t kLength = 100;
  if (aText.size() <= kLength) return aText;
  size_t head = (kLength - 3) / 2;
  size_t from = aText.size() - (kLength - 3 - head);
  // A surrogate pair stays whole on either side of the cut.
  if (aText[head - 1] >= 0xD800 && aText[head - 1] <= 0xDBFF) --head;
  if (aText[from] >= 0xDC00 && aText[from] <= 0xDFFF) ++from;
  return aText.substr(0, head) + u"..." + aText.substr(from);
}

const Char* NullStrToPChar(const String& s) { return s == NullStrMarker ? nullptr : s.c_str(); }

uint32_t ShellExecuteResultToError(uintptr_t aResult) {
  // The shell's old result codes; several share their number with a Win32 code.
  switch (aResult) {
    case 0:
      return 8;  // out of memory or resources: ERROR_NOT_ENOUGH_MEMORY
    case 2:
      return 2;  // SE_ERR_FNF: ERROR_FILE_NOT_FOUND
    case 3:
      return 3;  // SE_ERR_PNF: ERROR_PATH_NOT_FOUND
    case 5:
      return 5;  // SE_ERR_ACCESSDENIED: ERROR_ACCESS_DENIED
    case 8:
      return 8;  // SE_ERR_OOM: ERROR_NOT_ENOUGH_MEMORY
    case 11:
      return 11;  // ERROR_BAD_FORMAT
    case 26:
      return 32;  // SE_ERR_SHARE: ERROR_SHARING_VIOLATION
    case 27:
      return 1155;  // SE_ERR_ASSOCINCOMPLETE: ERROR_NO_ASSOCIATION
    case 28:
    case 29:
    case 30:
      return 1156;  // SE_ERR_DDETIMEOUT, _DDEFAIL, _DDEBUSY: ERROR_DDE_FAIL
    case 31:
      return 1155;  // SE_ERR_NOASSOC: ERROR_NO_ASSOCIATION
    case 32:
      return 1157;  // SE_ERR_DLLNOTFOUND: ERROR_DLL_NOT_FOUND
    default:
      return 31;  // anything else the shell returns: ERROR_GEN_FAILURE
  }
}

void InitializeWinPas() {
  HResultMessages = new THResultToExecptionMessage({
      {static_cast<int32_t>(0x80004005u), u"E_FAIL", u"Failed."},
      {static_cast<int32_t>(0x80070057u), u"E_INVALIDARG", u"Invalid argument."},
  });
  IgnoreLastErrorMap = new TDictionary<int32_t, TIgnoreLastError>();
  for (const TIgnoreLastErrorEntry& e : kIgnoreLastErrorEntries) IgnoreLastErrorMap->Add(e.Code, e.Kind);
}

void FinalizeWinPas() {
  delete HResultMessages;
  HResultMessages = nullptr;
  delete IgnoreLastErrorMap;
  IgnoreLastErrorMap = nullptr;
}
